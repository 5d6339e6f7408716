/*
 * Reads the text of rendering arguments into lengths, palettes and line numbering scopes, and
 * prints lengths back for debug output. The length readers return a value or a message, and the
 * lenient one tries the strict one first. The factories wrap these readers, or a fixed list of
 * names, as value parsers for the argument definitions.
 */
#include "values.hpp"

#include <cli_args/number.hpp>
#include <debug_text/debug_string.hpp>
#include <unicode/properties.hpp>

#include "quendle/svg/options/options.hpp"
#include "quendle/svg/options/palette.hpp"

namespace quendle::cli {

std::string debug_form(const CssLength& length) {
  return std::string(length.unit == CssLength::Unit::Ems ? "Ems(" : "Pixels(") + debug_text::float_debug(length.value) +
         ")";
}

std::expected<CssLength, std::string> parse_css_length(std::string_view text) {
  const bool pixels = text.ends_with("px");
  // Both suffixes are two bytes long, so past this check size() - 2 below cannot wrap around.
  if (text.size() < 2 || (!pixels && !text.ends_with("em"))) {
    return std::unexpected("expected value with 'px' or 'em' suffix");
  }
  // For "1.5 em" the suffix goes first, then the space, and "1.5" becomes 1.5 ems. A lone "px"
  // leaves an empty text for the float parser to judge.
  auto number = cli_args::parse_float(unicode::trim_white_space(text.substr(0, text.size() - 2)));
  if (!number) return std::unexpected(std::move(number.error()));
  return pixels ? CssLength::pixels(*number) : CssLength::ems(*number);
}

std::expected<CssLength, std::string> parse_css_length_or_ems(std::string_view text) {
  auto length = parse_css_length(text);
  if (length) return length;
  if (auto bare = cli_args::parse_float(text)) return CssLength::ems(*bare);
  // When both readings fail, the strict reader's message stands: "abc" is told about the missing
  // suffix, not about a bad float.
  return length;
}

cli_args::ValueParser css_length_value() { return cli_args::utf8_value<CssLength>(parse_css_length); }
cli_args::ValueParser css_length_or_ems_value() { return cli_args::utf8_value<CssLength>(parse_css_length_or_ems); }

cli_args::ValueParser palette_value() {
  std::vector<cli_args::Choice<svg::NamedPalette>> choices;
  // The names come from the svg list itself, so a palette added there is accepted here without a
  // change.
  for (const svg::NamedPalette p : svg::ALL_NAMED_PALETTES) choices.push_back({std::string(svg::palette_name(p)), p});
  return cli_args::choice_value(std::move(choices));
}

cli_args::ValueParser scope_value() {
  using svg::LineNumberingScope;
  return cli_args::choice_value<LineNumberingScope>({
      {"each-output", LineNumberingScope::EachOutput,
       "Number lines in each output separately. Inputs are not numbered"},
      {"continuous-outputs", LineNumberingScope::ContinuousOutputs,
       "Use continuous numbering for the lines in all outputs. Inputs are not numbered"},
      {"continuous", LineNumberingScope::Continuous,
       "Use continuous numbering for the lines in all displayed inputs and outputs"},
  });
}

}  // namespace quendle::cli
