/*
 * Maps the colour preference to its debug name, its command-line argument and the mode of a
 * console stream. Only the automatic choice depends on the process's surroundings, through a
 * terminal check on standard output.
 */
#include "color_preference.hpp"

#include <unistd.h>

namespace quendle::cli {

std::string debug_form(ColorPreference color) {
  switch (color) {
    case ColorPreference::Always: return "Always";
    case ColorPreference::Ansi: return "Ansi";
    case ColorPreference::Auto: return "Auto";
    case ColorPreference::Never: return "Never";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return "Auto";
}

cli_args::Arg color_arg() {
  return cli_args::Arg{.id = "color",
                       .long_name = "color",
                       .short_name = 'c',
                       .value_name = "COLOR",
                       .default_text = "auto",
                       .env = cli_args::EnvFallback::read("COLOR"),
                       .parser = cli_args::choice_value<ColorPreference>({{"always", ColorPreference::Always},
                                                                          {"ansi", ColorPreference::Ansi},
                                                                          {"auto", ColorPreference::Auto},
                                                                          {"never", ColorPreference::Never}}),
                       .help = "Controls coloring of the output"};
}

console::ColorMode stdout_color_mode(ColorPreference color) {
  switch (color) {
    case ColorPreference::Always: return console::ColorMode::Always;
    case ColorPreference::Ansi: return console::ColorMode::Ansi;
    case ColorPreference::Auto:
      // With `auto`, output piped to a file or pager gets `Never`. `always` and `ansi` skip this
      // check, so they keep their modes when piped.
      return ::isatty(STDOUT_FILENO) == 1 ? console::ColorMode::Auto : console::ColorMode::Never;
    case ColorPreference::Never: return console::ColorMode::Never;
  }
  return console::ColorMode::Never;
}

}  // namespace quendle::cli
