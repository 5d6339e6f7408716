#pragma once
// The colour choice of `test` and `print`.

#include <string>

#include <cli_args/arg.hpp>
#include <console/color_mode.hpp>

namespace quendle::cli {

enum class ColorPreference { Always, Ansi, Auto, Never };

// "Always", "Ansi", "Auto", "Never".
std::string debug_form(ColorPreference color);

// `-c`/`--color`: "always", "ansi", "auto" or "never" (exactly), default "auto", falling back on the
// environment variable COLOR, which is read now.
cli_args::Arg color_arg();

// The colour choice of a console stream over standard output: `auto` is the stream's automatic choice
// when standard output is a terminal and no colours otherwise; the others are the same-named modes.
console::ColorMode stdout_color_mode(ColorPreference color);

}  // namespace quendle::cli
