#pragma once
// The colour choice of `test` and `print`.

#include <string>

#include <cli_args/arg.hpp>

namespace quendle::cli {

enum class ColorPreference { Always, Ansi, Auto, Never };

// "Always", "Ansi", "Auto", "Never".
std::string debug_form(ColorPreference color);

// `-c`/`--color`: "always", "ansi", "auto" or "never" (exactly), default "auto", falling back on the
// environment variable COLOR, which is read now.
cli_args::Arg color_arg();

}  // namespace quendle::cli
