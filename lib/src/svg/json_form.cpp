// The JSON form of the template data. One walk over the records serves both forms: the compact
// text (written token by token in declaration order) and the value templates see.

#include <bit>
#include <iterator>
#include <new>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include <json/builder.hpp>
#include <json/writer.hpp>

#include "quendle/svg/json_form.hpp"
#include "quendle/transcript.hpp"
#include "styled_text/hex_color.hpp"
#include "styled_text/styled_string.hpp"
#include "svg/output_lines.hpp"

namespace quendle::svg {
namespace {

// The builder of the value templates see. Spans are the bulk of it, so their keys are looked up
// once, and each RGB colour string is written once and placed again for the spans that share it.
class ValueBuilder : public json::Builder {
 public:
  // The base Builder is constructed before these initialisers run, so intern can already be called
  // in them. The keys belong to this builder and are made once for each document.
  ValueBuilder()
      : bold(intern("bold")),
        italic(intern("italic")),
        underline(intern("underline")),
        dimmed(intern("dimmed")),
        strikethrough(intern("strikethrough")),
        inverted(intern("inverted")),
        blink(intern("blink")),
        concealed(intern("concealed")),
        fg(intern("fg")),
        bg(intern("bg")),
        text(intern("text")) {}

  // Members are initialised in this order, whatever the constructor's list says, so keep the two
  // in step. A new span flag needs a key here and a line in the ValueBuilder emit_span, in
  // style_form and in the generic emit_span.
  const Key bold, italic, underline, dimmed, strikethrough, inverted, blink, concealed, fg, bg, text;

  // The form of a style run's record: its members but the text, made once per style.
  const Form& style_form(const styled_text::TextStyle& style);

  // A cache with one candidate slot per colour. Red (255, 0, 0) gives 1785 % 64 = slot 57, and (0,
  // 19, 0) gives 57 as well. The later of the two replaces the earlier, which costs a fresh string
  // but never a wrong colour, because the full colour is compared before a node is placed.
  void rgb(styled_text::Rgb color) {
    Colour& c = colours_[(color.r * 7u + color.g * 3u + color.b) % std::size(colours_)];
    if (c.set && c.color == color) {
      place(c.node);
      return;
    }
    string(styled_text::format_hex_color(color));
    // last() has to be taken right after the string is written, before anything else is added to
    // the builder, so that the slot holds that string's node.
    c = Colour{color, last(), true};
  }

 private:
  struct Colour {
    styled_text::Rgb color;
    Node node;
    // Tells a filled slot from an unused one, so that a colour is never matched against a slot
    // that has no node yet.
    bool set = false;
  };
  Colour colours_[64];
  struct Style {
    styled_text::TextStyle style;
    Form form;
    bool set = false;
  };
  // The size is tied to style_form, which takes the top 8 bits of a 64-bit product as the index
  // (64 - 56 = 8, so 0 to 255). Change the shift together with the size.
  Style styles_[256];
};

// json::Writer needs no length ahead.
inline json::Writer& begin_array(json::Writer& out, std::size_t) { return out.begin_array(); }
// The builder does take the length, so shared code passes it through this pair of overloads. A
// ValueBuilder binds here as its base class, and what comes back is the base reference, without
// the interned keys.
inline json::Builder& begin_array(json::Builder& out, std::size_t size) { return out.begin_array(size); }

template <class Out>
void emit_rgb(Out& out, styled_text::Rgb color) {
  out.string(styled_text::format_hex_color(color));
}

// Declared ahead because emit_value and emit_fields call each other: a record's field may itself
// be a record.
template <class Out, HasFields Record>
void emit_fields(Out& out, const Record& record);

// A value in its JSON form: a record as the object of its fields, an enumeration by its name, an
// optional value or null.
template <class Out, class T>
void emit_value(Out& out, const T& value) {
  // bool has to be tested before the integral branch, since std::is_integral_v<bool> is true and a
  // flag would otherwise be written as an integer.
  if constexpr (std::is_same_v<T, bool>) {
    out.boolean(value);
  } else if constexpr (std::is_integral_v<T>) {
    out.integer(value);
  } else if constexpr (std::is_same_v<T, double>) {
    out.number(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    out.string(value);
  } else if constexpr (std::is_same_v<T, NonZero<std::size_t>>) {
    out.integer(value.get());
  } else if constexpr (std::is_same_v<T, styled_text::Rgb>) {
    emit_rgb(out, value);
  } else if constexpr (std::is_same_v<T, LineNumberingScope>) {
    // The enumerator's number is the index into the table of names, so the table must list the
    // names in the order of the enumerators.
    out.string(LINE_NUMBERING_SCOPE_NAMES[static_cast<std::size_t>(value)]);
  } else if constexpr (std::is_same_v<T, ContinuedLineNumbers>) {
    // With a mark the value is an object of one member, the name and its mark; without one it is
    // the bare name as a string.
    if (value.mark) {
      out.begin_object().key(CONTINUED_NAMES[1]).string(*value.mark).end_object();
    } else {
      out.string(CONTINUED_NAMES[0]);
    }
  } else if constexpr (std::is_same_v<T, WrapOptions>) {
    // The variant's index picks the name, so WRAP_NAMES must follow the order of the alternatives.
    // The alternative held becomes the value of that single member.
    out.begin_object().key(WRAP_NAMES[value.index()]);
    std::visit([&out](const auto& way) { emit_value(out, way); }, value);
    out.end_object();
  } else if constexpr (IS_OPTIONAL<T>) {
    if (value) {
      emit_value(out, *value);
    } else {
      out.null();
    }
  } else {
    // Whatever no branch above handles must be a record with a field table; for another type
    // emit_fields does not compile because of its HasFields constraint.
    out.begin_object();
    emit_fields(out, value);
    out.end_object();
  }
}

// An absent optional or an empty text.
template <class T>
bool is_empty(const T& value) {
  // The optional is tested first, so an optional that holds an empty text counts as present.
  // Numbers and flags have no empty(), so zero and false are never taken as empty.
  if constexpr (IS_OPTIONAL<T>) {
    return !value.has_value();
  } else if constexpr (requires { value.empty(); }) {
    return value.empty();
  } else {
    return false;
  }
}

// The members of a record's object, without its braces, in the order of its table.
template <class Out, HasFields Record>
void emit_fields(Out& out, const Record& record) {
  for_each_field<Record>([&](const auto& field) {
    const auto& value = record.*field.member;
    // Leaves only the lambda, so the walk goes on with the next field. An absent optional under
    // another rule is still written, as null.
    if (field.rule == FieldRule::OmittedWhenEmpty && is_empty(value)) return;
    out.key(field.key);
    emit_value(out, value);
  });
}

// The options' fields, flattened into the enclosing object.
template <class Out>
void emit_options(Out& out, const TemplateOptions& options) {
  emit_fields(out, options);
}

// No colour means no member at all, not null. A palette index is a number, such as 3, and an RGB
// colour a string; read_colour of the native partials tells them apart by that type.
template <class Out>
void emit_color(Out& out, std::string_view name, const std::optional<SpanColor>& color) {
  if (!color) return;
  out.key(name);
  if (const auto* index = std::get_if<std::uint8_t>(&*color)) {
    out.integer(*index);
  } else {
    emit_rgb(out, std::get<styled_text::Rgb>(*color));
  }
}

// Chosen over the template when the name is an interned key. It also sends RGB colours through the
// builder's cache, which emit_rgb does not do.
void emit_color(ValueBuilder& out, json::Builder::Key key, const std::optional<SpanColor>& color) {
  if (!color) return;
  out.key(key);
  if (const auto* index = std::get_if<std::uint8_t>(&*color)) {
    out.integer(*index);
  } else {
    out.rgb(std::get<styled_text::Rgb>(*color));
  }
}

// As a non-template it wins over the generic emit_span for a ValueBuilder. Flags appear only when
// true and the text always does, so an unstyled span has exactly one member. The native partials
// rely on this: html_span writes a record of at most one member as bare text, and a record without
// a text is left to the partial's body.
void emit_span(ValueBuilder& out, const SerializedSpan& s) {
  out.begin_object();
  if (s.bold) out.key(out.bold).boolean(true);
  if (s.italic) out.key(out.italic).boolean(true);
  if (s.underline) out.key(out.underline).boolean(true);
  if (s.dimmed) out.key(out.dimmed).boolean(true);
  if (s.strikethrough) out.key(out.strikethrough).boolean(true);
  if (s.inverted) out.key(out.inverted).boolean(true);
  if (s.blink) out.key(out.blink).boolean(true);
  if (s.concealed) out.key(out.concealed).boolean(true);
  emit_color(out, out.fg, s.fg);
  emit_color(out, out.bg, s.bg);
  out.key(out.text).string(s.text);
  out.end_object();
}

// Looks the style up in the 256 slots and rebuilds the form when the slot is unused or holds
// another style. The reference returned points into the slot, so use it before asking for another
// style, which may overwrite it.
const json::Builder::Form& ValueBuilder::style_form(const styled_text::TextStyle& style) {
  const auto colour_bits = [](const std::optional<styled_text::ColorSpec>& c) -> std::uint64_t {
    if (!c) return 0;
    // The low bit marks a colour as present: a colour whose bits are all zero gives 1, while an
    // absent one gives 0.
    return (std::uint64_t{std::bit_cast<std::uint32_t>(*c)} << 1) | 1;
  };
  // Multiplying the background's bits keeps a style and the same style with its colours swapped
  // from cancelling to one value. The effects start at bit 40, above the 33 bits the foreground
  // can use.
  const std::uint64_t bits = colour_bits(style.fg) ^ (colour_bits(style.bg) * 0x9E3779B97F4A7C15ull) ^
                             (std::uint64_t{style.effects.bits()} << 40);
  Style& entry = styles_[(bits * 0xC2B2AE3D27D4EB4Full) >> 56];
  // Different styles can share a slot, so the style itself is compared and not only its hash.
  if (!entry.set ||
      !(entry.style.fg == style.fg && entry.style.bg == style.bg && entry.style.effects == style.effects)) {
    // The record of the style with an empty text: its members but the text.
    SerializedSpan s = detail::make_span(style, {});
    // This object is never closed with end_object: take_form takes it over, with `text` as the key
    // left to fill. The members and their order must match emit_span, or spans would differ
    // between to_json_value and template_value.
    begin_object();
    if (s.bold) key(bold).boolean(true);
    if (s.italic) key(italic).boolean(true);
    if (s.underline) key(underline).boolean(true);
    if (s.dimmed) key(dimmed).boolean(true);
    if (s.strikethrough) key(strikethrough).boolean(true);
    if (s.inverted) key(inverted).boolean(true);
    if (s.blink) key(blink).boolean(true);
    if (s.concealed) key(concealed).boolean(true);
    emit_color(*this, fg, s.fg);
    emit_color(*this, bg, s.bg);
    entry = Style{style, take_form(text), true};
  }
  return entry.form;
}

// A style run's record, straight from the styled text.
void emit_span(ValueBuilder& out, const styled_text::TextStyle& style, std::string_view text) {
  out.object(out.style_form(style), text);
}

// The version for json::Writer. Its keys, conditions and order have to stay those of the
// ValueBuilder overload, so that the text and the value describe the same span.
template <class Out>
void emit_span(Out& out, const SerializedSpan& s) {
  out.begin_object();
  if (s.bold) out.key("bold").boolean(true);
  if (s.italic) out.key("italic").boolean(true);
  if (s.underline) out.key("underline").boolean(true);
  if (s.dimmed) out.key("dimmed").boolean(true);
  if (s.strikethrough) out.key("strikethrough").boolean(true);
  if (s.inverted) out.key("inverted").boolean(true);
  if (s.blink) out.key("blink").boolean(true);
  if (s.concealed) out.key("concealed").boolean(true);
  emit_color(out, "fg", s.fg);
  emit_color(out, "bg", s.bg);
  out.key("text").string(s.text);
  out.end_object();
}

// One interaction; `emit_output` writes the output's array of lines.
template <class Out, class EmitOutput>
void emit_interaction(Out& out, const UserInput& input, const std::optional<std::int32_t>& exit_status, bool failure,
                      EmitOutput&& emit_output) {
  out.begin_object();
  out.key("input").begin_object();
  out.key("text").string(input.text);
  out.key("prompt");
  emit_value(out, input.prompt);
  out.key("hidden").boolean(input.hidden);
  out.end_object();
  // emit_output must write exactly one value, since the key is already written and the next key
  // follows directly.
  out.key("output");
  emit_output();
  // Always written, as null when there is no status, unlike the colours of a span.
  out.key("exit_status");
  emit_value(out, exit_status);
  out.key("failure").boolean(failure);
  out.end_object();
}

template <class Out>
void emit_interaction(Out& out, const SerializedInteraction& interaction) {
  emit_interaction(out, *interaction.input, interaction.exit_status, interaction.failure, [&] {
    begin_array(out, interaction.output.size());
    for (const SerializedLine& line : interaction.output) {
      begin_array(out.begin_object().key("spans"), line.spans.size());
      for (const SerializedSpan& span : line.spans) emit_span(out, span);
      out.end_array();
      // Only a hard break gets the member; output_line takes any non-empty string here as a break.
      if (line.br) out.key("br").string("hard");
      out.end_object();
    }
    out.end_array();
  });
}

template <class Out>
void emit_font(Out& out, const EmbeddedFont& font) {
  out.begin_object();
  out.key("family_name").string(font.family_name);
  const FontMetrics& m = font.metrics;
  out.key("metrics").begin_object();
  out.key("units_per_em").integer(m.units_per_em);
  out.key("advance_width").integer(m.advance_width);
  out.key("ascent").integer(m.ascent);
  out.key("descent").integer(m.descent);
  out.key("bold_spacing").number(m.bold_spacing);
  out.key("italic_spacing").number(m.italic_spacing);
  out.end_object();
  begin_array(out.key("faces"), font.faces.size());
  for (const EmbeddedFontFace& face : font.faces) {
    out.begin_object();
    out.key("mime_type").string(face.mime_type);
    out.key("base64_data").base64(face.data);
    out.key("is_bold");
    emit_value(out, face.is_bold);
    out.key("is_italic");
    emit_value(out, face.is_italic);
    out.end_object();
  }
  out.end_array();
  out.end_object();
}

template <class Out>
void emit_creator(Out& out, const CreatorData& creator) {
  out.key("creator").begin_object();
  out.key("name").string(creator.name);
  out.key("version").string(creator.version);
  out.key("repo").string(creator.repo);
  out.end_object();
}

// The members of the top-level object, without its braces.
template <class Out>
void emit_members(Out& out, const HandlebarsData& data) {
  emit_creator(out, data.creator);
  // The options' fields land beside "creator" and "interactions" in one object, so none of them
  // may use a key that is written here.
  emit_options(out, *data.options);
  begin_array(out.key("interactions"), data.interactions.size());
  for (const SerializedInteraction& interaction : data.interactions) emit_interaction(out, interaction);
  out.end_array();
  out.key("has_failures").boolean(data.has_failures);
  if (data.embedded_font) {
    out.key("embedded_font");
    emit_font(out, *data.embedded_font);
  }
}

// Takes a Builder and not a template parameter: only the value for templates has "const", and the
// JSON text goes without it.
void emit_constants(json::Builder& out, const LayoutConstants& constants) {
  out.key("const").begin_object();
  for (const auto& [name, value] : constants) out.key(name).integer(value);
  out.end_object();
}

// A document refuses to grow past 2 GiB as an allocation fails; neither must escape the library.
LibError too_large() {
  return IoError(IoErrorKind::OutOfMemory, "the template data does not fit in one JSON document (2 GiB at most)");
}

}  // namespace

std::expected<json::Document, LibError> to_json_value(const CompleteHandlebarsData& data) {
  try {
    ValueBuilder builder;
    builder.begin_object();
    emit_members(builder, data.inner);
    emit_constants(builder, *data.constants);
    builder.end_object();
    return builder.finish();
  } catch (const json::TooLarge&) {
    return std::unexpected(too_large());
  } catch (const std::bad_alloc&) {
    return std::unexpected(IoError::out_of_memory());
  }
}

// Builds the same object as to_json_value, but straight from the transcript, without serialized
// interactions in between. The members must therefore follow emit_members in name, order and
// condition; a change to one belongs in the other too.
std::expected<json::Document, LibError> template_value(const TemplateOptions& options, const Transcript& transcript,
                                                       const LayoutConstants& constants) {
  auto font = detail::embedded_font(options, transcript);
  if (!font) return std::unexpected(std::move(font.error()));
  const std::optional<std::size_t> limit = detail::wrap_limit(options);
  try {
    ValueBuilder out;
    out.begin_object();
    emit_creator(out, CreatorData::current());
    emit_options(out, options);
    bool has_failures = false;
    // Interned before the loops because the sink below uses them for every output line.
    const json::Builder::Key spans_key = out.intern("spans");
    const json::Builder::Key br_key = out.intern("br");
    // Called by wrap_line for each piece of a line; every call adds one line object to the output
    // array that is open at that moment.
    const detail::PieceSink emit_piece = [&](const styled_text::StyledStr& piece, bool hard) {
      out.begin_object().key(spans_key).begin_array();
      const std::string_view text = piece.text();
      for (const auto& s : piece.spans()) {
        // Empty spans are dropped, so a blank line becomes an object with an empty "spans" array.
        // The span's start counts from the start of the piece's text.
        if (s.len != 0) emit_span(out, s.style, text.substr(s.start, s.len));
      }
      out.end_array();
      if (hard) out.key(br_key).string("hard");
      out.end_object();
    };
    out.key("interactions").begin_array();
    for (const Interaction& interaction : transcript.interactions()) {
      std::optional<std::int32_t> status;
      if (interaction.exit_status) status = interaction.exit_status->code();
      // A missing status is no failure: none and 0 give false, 1 gives true.
      const bool failure = status.has_value() && *status != 0;
      has_failures = has_failures || failure;
      emit_interaction(out, interaction.input, status, failure, [&] {
        out.begin_array();
        for (const styled_text::StyledStr& line : styled_text::StyledStr(interaction.output).lines()) {
          detail::wrap_line(line, limit, emit_piece);
        }
        out.end_array();
      });
    }
    out.end_array();
    // Known only once every interaction has been walked, which fits its place after the array.
    out.key("has_failures").boolean(has_failures);
    // `font` is an expected holding an optional: the error was returned above, and here an empty
    // optional leaves the member out.
    if (*font) {
      out.key("embedded_font");
      emit_font(out, **font);
    }
    emit_constants(out, constants);
    out.end_object();
    return out.finish();
  } catch (const json::TooLarge&) {
    return std::unexpected(too_large());
  } catch (const std::bad_alloc&) {
    return std::unexpected(IoError::out_of_memory());
  }
}

void append_json_text(std::string& out, const HandlebarsData& data) {
  json::Writer writer(out);
  writer.begin_object();
  emit_members(writer, data);
  writer.end_object();
}

// Writes what append_json_text writes, but to a sink. The error comes from the final flush, so its
// result has to be checked.
std::error_code write_json_text(json::Sink& sink, const HandlebarsData& data) {
  json::Writer writer(sink);
  writer.begin_object();
  emit_members(writer, data);
  writer.end_object();
  return writer.flush();
}

}  // namespace quendle::svg
