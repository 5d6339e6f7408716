#include "values.hpp"

#include <cli_args/number.hpp>
#include <tracing/debug_string.hpp>

#include "quendle/svg/options.hpp"
#include "quendle/svg/palette.hpp"

namespace quendle::cli {

namespace {

constexpr bool is_ascii_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The Unicode white space characters beyond ASCII, as UTF-8.
constexpr std::string_view wide_white_space[] = {
    "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};

// `text` without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text) {
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    if (is_ascii_white_space(text.front())) {
      text.remove_prefix(1);
      trimmed = true;
    }
    if (!text.empty() && is_ascii_white_space(text.back())) {
      text.remove_suffix(1);
      trimmed = true;
    }
    for (std::string_view w : wide_white_space) {
      if (text.starts_with(w)) {
        text.remove_prefix(w.size());
        trimmed = true;
      }
      if (text.ends_with(w)) {
        text.remove_suffix(w.size());
        trimmed = true;
      }
    }
  }
  return text;
}

}  // namespace

std::string debug_form(const CssLength& length) {
  return std::string(length.unit == CssLength::Unit::Ems ? "Ems(" : "Pixels(") + tracing::float_debug(length.value) +
         ")";
}

std::expected<CssLength, std::string> parse_css_length(std::string_view text) {
  const bool pixels = text.ends_with("px");
  if (text.size() < 2 || (!pixels && !text.ends_with("em"))) {
    return std::unexpected("expected value with 'px' or 'em' suffix");
  }
  auto number = cli_args::parse_float(trim_white_space(text.substr(0, text.size() - 2)));
  if (!number) return std::unexpected(std::move(number.error()));
  return pixels ? CssLength::pixels(*number) : CssLength::ems(*number);
}

std::expected<CssLength, std::string> parse_css_length_or_ems(std::string_view text) {
  auto length = parse_css_length(text);
  if (length) return length;
  if (auto bare = cli_args::parse_float(text)) return CssLength::ems(*bare);
  return length;
}

cli_args::ValueParser css_length_value() { return cli_args::utf8_value<CssLength>(parse_css_length); }
cli_args::ValueParser css_length_or_ems_value() { return cli_args::utf8_value<CssLength>(parse_css_length_or_ems); }

cli_args::ValueParser palette_value() {
  std::vector<cli_args::Choice<svg::NamedPalette>> choices;
  for (const svg::NamedPalette p : svg::all_named_palettes) choices.push_back({std::string(svg::palette_name(p)), p});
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
