#pragma once
// The rendering options of `capture` and `exec`, as the user gave them.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <cli_args/command.hpp>
#include <cli_args/duration.hpp>
#include <cli_args/error.hpp>
#include <cli_args/matches.hpp>
#include <error_chain/error.hpp>

#include "quendle/svg/options/non_zero.hpp"
#include "quendle/svg/options/options.hpp"
#include "quendle/svg/options/palette.hpp"
#include "template_output.hpp"
#include "values.hpp"

namespace quendle::cli {

// The 25 rendering arguments in declaration order. The initial values are those of a command line
// without rendering options: the rendering options' own defaults, which the options' default texts
// are written from. An optional optional field tells three states apart: not given, given without a
// value, given with one.
struct TemplateArgs {
  std::optional<std::filesystem::path> config_path;
  svg::NamedPalette palette = {};  // value-initialised: the default palette
  std::optional<std::optional<svg::LineNumberingScope>> line_numbers;
  std::optional<std::string> continued_mark;
  std::optional<std::optional<std::string>> window_title;
  std::optional<std::string> additional_styles;
  std::optional<std::string> font_family;
  std::vector<std::filesystem::path> embed_font;
  std::optional<CssLength> line_height;
  std::optional<CssLength> advance_width;
  svg::NonZero<std::uint64_t> width = svg::TemplateOptions{}.width;
  std::optional<std::optional<svg::NonZero<std::uint64_t>>> scroll;
  cli_args::Duration scroll_interval = duration_of_seconds(svg::ScrollOptions{}.interval);
  CssLength scroll_len = CssLength::pixels(static_cast<double>(svg::ScrollOptions{}.pixels_per_scroll.get()));
  double scroll_elision_threshold = svg::ScrollOptions{}.elision_threshold;
  double dim_opacity = svg::TemplateOptions{}.dim_opacity;
  cli_args::Duration blink_interval = duration_of_seconds(svg::BlinkOptions{}.interval);
  double blink_opacity = svg::BlinkOptions{}.opacity;
  svg::NonZero<std::uint64_t> hard_wrap = svg::HardBreakAt{}.chars;
  std::string hard_wrap_mark = svg::HardBreakAt{}.mark;
  bool no_wrap = false;
  bool pure_svg = false;
  bool no_inputs = false;
  std::optional<std::filesystem::path> template_path;
  std::optional<std::filesystem::path> out;

  // Adds the 25 options to a subcommand, in declaration order, with their relations, help and default
  // texts. The options that stand for a key of the configuration file cannot be given with
  // --config-path.
  static void augment_args(cli_args::Command& command);
  // The record from a subcommand's matches, fields in declaration order; fails with "the following
  // required argument was not provided: ID" at the first field that must have a value and has none.
  static std::expected<TemplateArgs, cli_args::Error> from_arg_matches(const cli_args::ArgMatches& matches);

  // The validated options and the chosen template, with the `--out` path. The options come from the
  // `--config-path` file (the other rendering options but `--pure-svg`, `--tpl` and `--out` unread) or
  // from the options; validation runs before any template file is read. `no_inputs` is the caller's.
  // Creates no file.
  std::expected<TemplateOutput, error_chain::Error> into_template() &&;

  friend bool operator==(const TemplateArgs&, const TemplateArgs&) = default;
};

// "TemplateArgs { config_path: None, palette: Vantrel, ... }", the 25 fields in order.
std::string debug_form(const TemplateArgs& args);

}  // namespace quendle::cli
