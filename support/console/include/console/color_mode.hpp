#pragma once
// The colour choice of a console stream, and the automatic choice for a terminal.

#include <functional>
#include <optional>
#include <string>

namespace console {

// How a console stream treats the ANSI escape sequences written to it.
enum class ColorMode {
  // The automatic choice (`auto_colors`) for the stream's file descriptor decides.
  Auto,
  // Escape sequences are passed through.
  Ansi,
  // Colours always. On a POSIX terminal that is the same as `Ansi`: terminals read the sequences
  // themselves, there are no console attributes to translate them into.
  Always,
  // Escape sequences are removed.
  Never,
};

// Reads one environment variable: its value when it is set (possibly empty), else none.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
EnvLookup process_env();

// Whether output to a terminal (or not, per `is_terminal`) gets colours, by the first rule that applies:
// NO_COLOR non-empty: no; CLICOLOR_FORCE non-empty: yes; CLICOLOR exactly "0": no; not a terminal: no;
// TERM exactly "dumb": only when CLICOLOR or CI is set; otherwise yes.
bool auto_colors(const EnvLookup& env, bool is_terminal);

// Whether a stream over `fd` with `mode` passes escape sequences through (Auto: `auto_colors` with the
// process environment and whether `fd` is a terminal).
bool colors_enabled(ColorMode mode, int fd);

}  // namespace console
