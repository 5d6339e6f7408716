/*
 * Turns a transcript and the template options into the records templates are filled from, and
 * supplies the walks over output lines that the JSON form shares. template_data first wraps the
 * outputs, then asks the embedder for a font covering the characters in use, then joins both with
 * the inputs and exit statuses. The walks report to sinks, either styled pieces or bare breaks,
 * and the caller decides what to build. The finished data points to the options and inputs it was
 * made from, so these must outlive it.
 */
#include "quendle/svg/data/data.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <new>
#include <vector>

#include <tracing/tracing.hpp>
#include <unicode/properties.hpp>
#include <unicode/utf8.hpp>

#include <debug_text/debug_struct.hpp>
#include "quendle/lib_error.hpp"
#include "quendle/transcript.hpp"
#include "quendle/version.hpp"
#include "styled_text/styled_string.hpp"
#include "svg/data/output_lines.hpp"
#include "svg/data/style_vocabulary.hpp"

#ifndef QUENDLE_REPOSITORY
// A build may define the macro itself; the value ends up as the repo of the creator data.
#define QUENDLE_REPOSITORY "https://quendle.example/quendle"
#endif

namespace quendle::svg {
namespace {

constexpr const char* TARGET = "quendle::svg";

using styled_text::ColorSpec;
using styled_text::StyledStr;
using styled_text::TextStyle;

// No colour stays an empty optional. Each as_ accessor is dereferenced without a test, which
// relies on kind() having named the form that is present.
std::optional<SpanColor> span_color(const std::optional<ColorSpec>& color) {
  if (!color) return std::nullopt;
  switch (color->kind()) {
    case ColorSpec::Kind::Ansi: return SpanColor{*color->as_ansi()};
    case ColorSpec::Kind::Indexed: return SpanColor{*color->as_indexed()};
    case ColorSpec::Kind::Rgb: break;
  }
  return SpanColor{*color->as_rgb()};
}

}  // namespace

namespace detail {

SerializedSpan make_span(const TextStyle& style, std::string_view text) {
  SerializedSpan span;
  // The vocabulary pairs an effect with the span member that flags it, so the flags follow that
  // table and none is named here.
  vocabulary::for_each_effect([&](const vocabulary::Effect& e) { span.*e.field = style.effects.contains(e.effect); });
  span.fg = span_color(style.fg);
  span.bg = span_color(style.bg);
  span.text = text;
  return span;
}

namespace {

// Calls `cut(i)` for each byte offset `i` of a line before which hard wrapping to `limit` columns
// cuts it, in order. The first may be 0: a character wider than the limit that begins the line is
// cut off an empty piece.
template <class Cut>
void for_each_cut(std::string_view text, std::size_t limit, Cut&& cut) {
  // The width of the current piece so far, in columns, while i counts bytes. With limit 3, "abcd"
  // reaches 4 at "d": cut(3) is called and the sum restarts at 1.
  std::size_t sum = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const unicode::CodePoint d =
        b < 0x80 ? unicode::CodePoint{i, 1, b, true} : unicode::decode(text, i, unicode::Utf8Policy::Lenient);
    // ASCII skips the decoder and the width table: printable characters take one column, control
    // characters and 0x7F none.
    const auto w =
        static_cast<std::size_t>(b < 0x80 ? (b >= 0x20 && b < 0x7f ? 1 : 0) : unicode::display_width(d.value));
    sum += w;
    if (sum > limit) {
      cut(i);
      // The character that overflowed opens the next piece, so the sum restarts at its width, not
      // at 0. With limit 1, a character two columns wide at the start is cut at 0 and leaves the
      // sum at 2, so an "a" after it is cut off as well.
      sum = w;
    }
    i += d.length;
  }
}

// A character is never wider than its UTF-8 encoding is long, so short lines need no walk.
bool may_be_cut(std::size_t bytes, std::optional<std::size_t> limit) { return limit && bytes > *limit; }

}  // namespace

// Every piece that ends at a cut is reported with true and the last one with false, so a line
// gives exactly one false. An empty line still gives one empty piece.
void wrap_line(StyledStr line, std::optional<std::size_t> limit, const PieceSink& sink) {
  if (!may_be_cut(line.size(), limit)) {
    sink(line, false);
    return;
  }
  std::size_t piece_start = 0;
  for_each_cut(line.text(), *limit, [&](std::size_t i) {
    // i counts from the start of the whole line, but line has already lost its earlier pieces. Ten
    // ASCII letters with limit 4 are cut at 4 and 8; the second split is at 8 - 4 = 4 and leaves
    // two letters.
    auto [left, right] = line.split_at(i - piece_start);
    sink(left, true);
    line = right;
    piece_start = i;
  });
  sink(line, false);
}

void output_breaks(std::string_view text, std::optional<std::size_t> limit, const BreakSink& sink) {
  // The lines of StyledStr::lines: cut after every line feed, each without its line feed and then
  // one carriage return; an empty text has none, and a final line feed starts none.
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Reports must match those of output_pieces in number and order, as both describe the same
    // display lines. With limit 3, "abcd\nef\n" gives true, false, false.
    if (may_be_cut(line.size(), limit)) for_each_cut(line, *limit, [&](std::size_t) { sink(true); });
    sink(false);
  }
}

std::optional<std::size_t> wrap_limit(const TemplateOptions& options) {
  if (!options.wrap) return std::nullopt;
  // std::get throws if the variant holds another way of wrapping, so a new alternative needs a
  // branch here and in used_chars.
  return std::get<HardBreakAt>(*options.wrap).chars.get();
}

void output_pieces(const styled_text::StyledString& output, std::optional<std::size_t> limit, const PieceSink& sink) {
  for (const StyledStr& line : StyledStr(output).lines()) wrap_line(line, limit, sink);
}

// The output appears as its line count only, which keeps the entry short however long the output
// is.
std::string debug_form(const InteractionSummary& interaction) {
  return debug_text::DebugStruct("SerializedInteraction")
      .field("input", *interaction.input)
      .field("output.line_count", interaction.line_count)
      .field("exit_status", interaction.exit_status)
      .finish_non_exhaustive();
}

// Takes summaries instead of records, so the JSON form, which never builds the records, can log
// the same text.
std::string data_debug_form(const CreatorData& creator, const TemplateOptions& options,
                            std::span<const InteractionSummary> interactions, bool has_failures,
                            const std::optional<EmbeddedFont>& embedded_font) {
  return debug_text::DebugStruct("HandlebarsData")
      .field("creator", creator)
      .field("options", options)
      .field("interactions", interactions)
      .field("has_failures", has_failures)
      .field("embedded_font", embedded_font)
      .finish();
}

// data is the finished text of data_debug_form and goes in as text, not as a string value to be
// formatted again.
std::string complete_data_debug_form(std::string_view data, const LayoutConstants& constants) {
  return debug_text::DebugStruct("CompleteHandlebarsData")
      .text_field("inner", data)
      .field("constants", constants)
      .finish();
}

}  // namespace detail

namespace {

void push_piece(std::vector<SerializedLine>& out, const StyledStr& piece, bool hard) {
  SerializedLine& line = out.emplace_back();
  const std::string_view text = piece.text();
  const auto spans = piece.spans();
  line.spans.reserve(spans.size());
  for (const auto& s : spans) {
    // Empty spans make no record. The line itself is already added, so an empty line remains as
    // one without spans.
    if (s.len == 0) continue;
    line.spans.push_back(detail::make_span(s.style, text.substr(s.start, s.len)));
  }
  if (hard) line.br = LineBreak::Hard;
}

std::vector<SerializedLine> output_lines(const styled_text::StyledString& output, std::optional<std::size_t> limit) {
  std::vector<SerializedLine> lines;
  detail::output_pieces(output, limit, [&](const StyledStr& piece, bool hard) { push_piece(lines, piece, hard); });
  return lines;
}

// The set of characters, built through a bitmap: outputs can be long, the set stays small.
class CharCollector {
 public:
  // One bit for each code point up to U+10FFFF: 0x110000 / 64 = 17408 words, or 136 KiB, whatever
  // the length of the text.
  CharCollector() : bits_((0x110000 + 63) / 64, 0) {}

  // c must be below 0x110000, as the index is not checked. "A" is 65, so it sets bit 1 of word 1.
  void add(char32_t c) { bits_[c >> 6] |= std::uint64_t{1} << (c & 63); }
  // The characters as the images draw them (see escape.hpp): a C0 control character as its control
  // picture, U+FFFE and U+FFFF as U+FFFD, a tab as the blanks it stops after (a space's width); line
  // feeds and carriage returns stay, for the embedder to pass over.
  void add_text(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      const auto b = static_cast<unsigned char>(text[i]);
      if (b < 0x80) {
        // The escape character 0x1B, for one, is added as U+241B. 0x7F is added as itself.
        add(b == '\t' ? U' ' : b < 0x20 && b != '\n' && b != '\r' ? 0x2400 + b : b);
        ++i;
      } else {
        const unicode::CodePoint d = unicode::decode(text, i, unicode::Utf8Policy::Lenient);
        add(d.value == 0xFFFE || d.value == 0xFFFF ? 0xFFFD : d.value);
        i += d.length;
      }
    }
  }

  UsedChars take() const {
    UsedChars set;
    for (std::size_t w = 0; w < bits_.size(); ++w) {
      // Clearing the lowest set bit each round visits only the characters present: 0b1010 gives
      // bits 1 and 3. They come out in ascending order, which makes end() the right hint for the
      // insertion.
      for (std::uint64_t word = bits_[w]; word != 0; word &= word - 1) {
        set.insert(set.end(), static_cast<char32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(word))));
      }
    }
    return set;
  }

 private:
  std::vector<std::uint64_t> bits_;
};

UsedChars used_chars(const TemplateOptions& options, const Transcript& transcript) {
  CharCollector chars;
  for (const Interaction& interaction : transcript.interactions()) {
    chars.add_text(interaction.output.text());
    const UserInput& input = interaction.input;
    // A hidden input adds neither its text nor its prompt, so the font is not asked to cover them.
    if (!input.hidden) {
      chars.add_text(input.text);
      if (input.prompt) chars.add_text(*input.prompt);
    }
  }
  if (options.line_numbers) {
    // All ten digits go in, whichever the line numbers will really use.
    for (char32_t c = U'0'; c <= U'9'; ++c) chars.add(c);
    if (options.line_numbers->continued.mark) chars.add_text(*options.line_numbers->continued.mark);
  }
  if (options.wrap) chars.add_text(std::get<HardBreakAt>(*options.wrap).mark);
  return chars.take();
}

}  // namespace

CreatorData CreatorData::current() { return CreatorData{"quendle", quendle::version(), QUENDLE_REPOSITORY}; }

std::expected<std::optional<EmbeddedFont>, LibError> detail::embedded_font(const TemplateOptions& options,
                                                                           const Transcript& transcript) {
  // Without an embedder the characters are not collected at all. An empty result is no error; a
  // failing embedder is, and it is logged before it is returned.
  if (!options.font_embedder) return std::nullopt;
  auto font = options.font_embedder->embed_font(used_chars(options, transcript));
  if (!font) {
    LibError error = LibError::font_embedding(std::move(font.error()));
    TRACING_ERROR(TARGET, "", tracing::display("error", error));
    return std::unexpected(std::move(error));
  }
  return std::move(*font);
}

// Running out of memory on the way is an error value too.
std::expected<HandlebarsData, LibError> template_data(const TemplateOptions& options,
                                                      const Transcript& transcript) try {
  TRACING_SPAN(span, tracing::Level::Debug, TARGET, "render_data", tracing::debug("self", options));

  const std::optional<std::size_t> limit = detail::wrap_limit(options);

  std::vector<std::vector<SerializedLine>> outputs;
  {
    TRACING_SPAN(outputs_span, tracing::Level::Debug, TARGET, "render_outputs");
    outputs.reserve(transcript.interactions().size());
    for (const Interaction& interaction : transcript.interactions()) {
      outputs.push_back(output_lines(interaction.output, limit));
    }
  }

  auto embedded_font = detail::embedded_font(options, transcript);
  // A font failure ends the work before any interaction record is made.
  if (!embedded_font) return std::unexpected(std::move(embedded_font.error()));

  HandlebarsData data;
  data.creator = CreatorData::current();
  // Only the address is kept, as with the inputs below: neither the options nor the transcript may
  // go away or move while the data is in use.
  data.options = &options;
  data.interactions.reserve(outputs.size());
  // Steps through outputs in parallel with the interactions. Both loops follow the same order, so
  // entry i belongs to the i-th interaction and is moved out once.
  std::size_t i = 0;
  for (const Interaction& interaction : transcript.interactions()) {
    SerializedInteraction& out = data.interactions.emplace_back();
    out.input = &interaction.input;
    out.output = std::move(outputs[i++]);
    if (interaction.exit_status) out.exit_status = interaction.exit_status->code();
    // An unknown exit status is not a failure: 0 and none give false, 127 gives true. One failing
    // interaction is enough to set has_failures for the whole data.
    out.failure = out.exit_status.has_value() && *out.exit_status != 0;
    data.has_failures = data.has_failures || out.failure;
  }
  data.embedded_font = std::move(*embedded_font);
  return data;
} catch (const std::bad_alloc&) {
  // Catches allocation failures from the whole function body, the wrapping and the font step
  // included.
  return std::unexpected(LibError(IoError::out_of_memory()));
}

std::string debug_form(const CreatorData& creator) {
  return debug_text::DebugStruct("CreatorData")
      .field("name", creator.name)
      .field("version", creator.version)
      .field("repo", creator.repo)
      .finish();
}

std::string debug_form(const SerializedInteraction& interaction) {
  // Goes through the same summary as the form of the whole data, so an interaction reads alike in
  // both.
  return detail::debug_form(
      detail::InteractionSummary{interaction.input, interaction.output.size(), interaction.exit_status});
}

// Follows the options pointer without a test, so the data must have come from template_data or
// have had it set. The summaries are temporary and borrow the inputs.
std::string debug_form(const HandlebarsData& data) {
  std::vector<detail::InteractionSummary> interactions;
  interactions.reserve(data.interactions.size());
  for (const SerializedInteraction& i : data.interactions) {
    interactions.push_back({i.input, i.output.size(), i.exit_status});
  }
  return detail::data_debug_form(data.creator, *data.options, interactions, data.has_failures, data.embedded_font);
}

std::string debug_form(const CompleteHandlebarsData& data) {
  return detail::complete_data_debug_form(debug_form(data.inner), *data.constants);
}

}  // namespace quendle::svg
