// The JSON form of the template data. One walk over the records serves both forms: the compact
// text (written token by token in declaration order) and the value templates see, which a rendering
// builds straight from the transcript, walking the same lines.

#include <new>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include <json/builder.hpp>
#include <json/writer.hpp>
#include <tracing/tracing.hpp>

#include "quendle/svg/data/json_form.hpp"
#include "quendle/transcript.hpp"
#include "styled_text/hex_color.hpp"
#include "styled_text/styled_string.hpp"
#include "svg/data/output_lines.hpp"
#include "svg/data/style_vocabulary.hpp"

namespace quendle::svg {
namespace {

constexpr const char* TARGET = "quendle::svg";

using vocabulary::Color;
using vocabulary::SpanStyle;

// The builder of the value templates see. Span records are the bulk of it: the members of a style's
// records are made once and put into every record of that style.
class ValueBuilder : public json::Builder {
 public:
  ValueBuilder() : text_(intern(vocabulary::TEXT_KEY)) {}

  // The form of the records of a style: their members but the text.
  template <class Style>
  const Form& style_form(const Style& style);

 private:
  Key text_;
  struct Entry {
    std::uint64_t key = 0;
    Form form;
    bool set = false;
  };
  Entry styles_[256];
  Form scratch_;
};

// json::Writer needs no length ahead.
inline json::Writer& begin_array(json::Writer& out, std::size_t) { return out.begin_array(); }
inline json::Builder& begin_array(json::Builder& out, std::size_t size) { return out.begin_array(size); }

template <class Out>
void emit_rgb(Out& out, styled_text::Rgb color) {
  out.string(styled_text::format_hex_color(color));
}

template <class Out, HasFields Record>
void emit_fields(Out& out, const Record& record);

// A value in its JSON form: a record as the object of its fields, an enumeration by its name, an
// optional value or null.
template <class Out, class T>
void emit_value(Out& out, const T& value) {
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
    out.string(LINE_NUMBERING_SCOPE_NAMES[static_cast<std::size_t>(value)]);
  } else if constexpr (std::is_same_v<T, ContinuedLineNumbers>) {
    if (value.mark) {
      out.begin_object().key(CONTINUED_NAMES[1]).string(*value.mark).end_object();
    } else {
      out.string(CONTINUED_NAMES[0]);
    }
  } else if constexpr (std::is_same_v<T, WrapOptions>) {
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
    out.begin_object();
    emit_fields(out, value);
    out.end_object();
  }
}

// An absent optional or an empty text.
template <class T>
bool is_empty(const T& value) {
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

template <class Out>
void emit_color(Out& out, std::string_view key, const Color& color) {
  if (color.is_none()) return;
  out.key(key);
  if (color.is_index()) {
    out.integer(color.value);
  } else if (color.kind == Color::Hex) {
    out.string(color.text);
  } else {
    out.string(styled_text::HexColorText(color.as_rgb()).view());
  }
}

// The members of a span record but its text: the true flags, then the colours. The style is a
// TextStyle, or the style of a record of the data (read as it stands: the text form writes one a
// span).
template <class Out, class Style>
void emit_style_members(Out& out, const Style& style) {
  if constexpr (std::is_same_v<Style, styled_text::TextStyle>) {
    emit_style_members(out, vocabulary::span_style(style));
  } else {
    vocabulary::for_each_effect([&](const vocabulary::Effect& e) {
      if (vocabulary::has_effect(style, e)) out.key(e.key).boolean(true);
    });
    emit_color(out, vocabulary::FG_KEY, vocabulary::fg_color(style));
    emit_color(out, vocabulary::BG_KEY, vocabulary::bg_color(style));
  }
}

template <class Style>
const json::Builder::Form& ValueBuilder::style_form(const Style& style) {
  const std::uint64_t key = vocabulary::style_key(style);
  Entry* entry = nullptr;
  if (key != vocabulary::NO_KEY) {
    entry = &styles_[(key * 0xC2B2AE3D27D4EB4Full) >> 56];
    if (entry->set && entry->key == key) return entry->form;
  }
  begin_object();
  emit_style_members(*this, style);
  Form form = take_form(text_);
  if (!entry) return scratch_ = std::move(form);
  *entry = Entry{key, std::move(form), true};
  return entry->form;
}

// A span record of a style (a TextStyle, or the style of a record of the data).
template <class Out, class Style>
void emit_span(Out& out, const Style& style, std::string_view text) {
  if constexpr (std::is_same_v<Out, ValueBuilder>) {
    out.object(out.style_form(style), text);
  } else {
    out.begin_object();
    emit_style_members(out, style);
    out.key(vocabulary::TEXT_KEY).string(text);
    out.end_object();
  }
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
  out.key("output");
  emit_output();
  out.key("exit_status");
  emit_value(out, exit_status);
  out.key("failure").boolean(failure);
  out.end_object();
}

// One display line; `emit_spans` writes its records.
template <class Out, class EmitSpans>
void emit_line(Out& out, std::size_t spans, bool hard, EmitSpans&& emit_spans) {
  begin_array(out.begin_object().key("spans"), spans);
  emit_spans();
  out.end_array();
  if (hard) out.key("br").string("hard");
  out.end_object();
}

template <class Out>
void emit_interaction(Out& out, const SerializedInteraction& interaction) {
  emit_interaction(out, *interaction.input, interaction.exit_status, interaction.failure, [&] {
    begin_array(out, interaction.output.size());
    for (const SerializedLine& line : interaction.output) {
      emit_line(out, line.spans.size(), line.br.has_value(), [&] {
        for (const SerializedSpan& span : line.spans) emit_span(out, span, span.text);
      });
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

std::expected<json::Document, LibError> template_value(const TemplateOptions& options, const Transcript& transcript,
                                                       const LayoutConstants& constants) {
  return detail::template_value(options, transcript, constants, detail::OutputLines::Records);
}

std::expected<json::Document, LibError> detail::template_value(const TemplateOptions& options,
                                                               const Transcript& transcript,
                                                               const LayoutConstants& constants, OutputLines form) {
  // What the data's debug form shows of each interaction, when it is logged.
  const bool logged = tracing::enabled(tracing::Level::Debug, TARGET);
  std::vector<detail::InteractionSummary> summaries;
  try {
    ValueBuilder out;
    out.begin_object();
    std::optional<EmbeddedFont> font;
    bool has_failures = false;
    {
      TRACING_SPAN(span, tracing::Level::Debug, TARGET, "render_data", tracing::debug("self", options));
      emit_creator(out, CreatorData::current());
      emit_options(out, options);
      {
        TRACING_SPAN(outputs_span, tracing::Level::Debug, TARGET, "render_outputs");
        const std::optional<std::size_t> limit = detail::wrap_limit(options);
        std::size_t lines = 0;
        // The two lines a value of breaks holds, each made once and placed again.
        std::optional<json::Builder::Node> bare_lines[2];
        const detail::BreakSink emit_break = [&](bool hard) {
          ++lines;
          std::optional<json::Builder::Node>& made = bare_lines[hard ? 1 : 0];
          if (made) {
            out.place(*made);
          } else {
            out.begin_object();
            if (hard) out.key("br").string("hard");
            out.end_object();
            made = out.last();
          }
        };
        const detail::PieceSink emit_piece = [&](const styled_text::StyledStr& piece, bool hard) {
          ++lines;
          const std::string_view text = piece.text();
          const auto spans = piece.spans();
          emit_line(out, spans.size(), hard, [&] {
            for (const auto& s : spans) {
              if (s.len != 0) emit_span(out, s.style, text.substr(s.start, s.len));
            }
          });
        };
        begin_array(out.key("interactions"), transcript.interactions().size());
        for (const Interaction& interaction : transcript.interactions()) {
          std::optional<std::int32_t> status;
          if (interaction.exit_status) status = interaction.exit_status->code();
          const bool failure = status.has_value() && *status != 0;
          has_failures = has_failures || failure;
          lines = 0;
          emit_interaction(out, interaction.input, status, failure, [&] {
            out.begin_array();
            if (form == OutputLines::Breaks) {
              detail::output_breaks(styled_text::StyledStr(interaction.output).text(), limit, emit_break);
            } else {
              detail::output_pieces(interaction.output, limit, emit_piece);
            }
            out.end_array();
          });
          if (logged) summaries.push_back({&interaction.input, lines, status});
        }
        out.end_array();
      }
      auto embedded = detail::embedded_font(options, transcript);
      if (!embedded) return std::unexpected(std::move(embedded.error()));
      font = std::move(*embedded);
    }
    out.key("has_failures").boolean(has_failures);
    if (font) {
      out.key("embedded_font");
      emit_font(out, *font);
    }
    const auto debug_form = [&] {
      const std::string data = detail::data_debug_form(CreatorData::current(), options, summaries, has_failures, font);
      return detail::complete_data_debug_form(data, constants);
    };
    TRACING_DEBUG(TARGET, "using Handlebars data", tracing::Field{"data", debug_form()});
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

std::error_code write_json_text(json::Sink& sink, const HandlebarsData& data) {
  json::Writer writer(sink);
  writer.begin_object();
  emit_members(writer, data);
  writer.end_object();
  return writer.flush();
}

}  // namespace quendle::svg
