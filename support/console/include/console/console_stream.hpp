#pragma once
// Standard output (or any file descriptor) that passes ANSI escape sequences through or strips them.

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

#include "console/color_mode.hpp"
#include "console/stripper.hpp"
#include "console/term_style.hpp"

namespace console {

// Writes text to a file descriptor it does not own, with or without its escape sequences as the colour
// choice says. Nothing is buffered: each write reaches the descriptor before it returns, so lines
// interleave correctly with anything else written there. The stripper's state carries over between
// writes, so a sequence may be split across them. A write to a closed pipe fails with EPIPE only when
// the process ignores SIGPIPE.
class ConsoleStream {
 public:
  // `mode` is resolved once, here (Auto: by the environment and whether `fd` is a terminal).
  ConsoleStream(int fd, ColorMode mode);
  // With the choice already made.
  ConsoleStream(int fd, bool colors);

  static ConsoleStream stdout_stream(ColorMode mode);

  bool colors() const noexcept { return colors_; }

  std::expected<void, std::error_code> write(std::string_view bytes);
  // `text` between the style's start sequence and the reset.
  std::expected<void, std::error_code> write_styled(const TermStyle& style, std::string_view text);

 private:
  std::expected<void, std::error_code> write_raw(std::string_view bytes);

  int fd_;
  bool colors_;
  AnsiStripper stripper_;
  std::string scratch_;
};

}  // namespace console
