#include "quendle/shell/options.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>
#include <integer/parse.hpp>
#include <unicode/properties.hpp>
#include <unicode/utf8.hpp>

namespace quendle::shell {

std::expected<std::string, IoError> decode_utf8_line(std::string_view bytes) {
  if (auto valid = unicode::validate_utf8(bytes); !valid) {
    return std::unexpected(IoError(IoErrorKind::InvalidData, valid.error().message()));
  }
  return std::string(bytes);
}

LineDecoder strict_utf8_decoder() { return LineDecoder(&decode_utf8_line); }

std::optional<ExitStatus> parse_integer_status(const styled_text::StyledStr& reply) {
  const auto code = integer::parse<std::int32_t>(unicode::trim_white_space(reply.text()));
  if (!code) return std::nullopt;
  return ExitStatus(*code);
}

// The reply only tells success from failure, so a failure is 1 whatever code the program ended
// with. The comparison is case-sensitive.
std::optional<ExitStatus> parse_powershell_status(const styled_text::StyledStr& reply) {
  std::string_view text = unicode::trim_white_space(reply.text());
  if (text == "True") return ExitStatus(0);
  if (text == "False") return ExitStatus(1);
  return std::nullopt;
}

StatusCheck::StatusCheck(std::string command, Parser parser)
    : command_(std::move(command)), parser_(std::move(parser)) {
  // Checked at construction because the command must stay a single line of shell input; a line
  // break aborts the process instead of returning an error.
  if (command_.find_first_of("\r\n") != std::string::npos) {
    std::fputs("`command` contains a newline character ('\\n' or '\\r')\n", stderr);
    std::abort();
  }
}

StatusCheck StatusCheck::posix() { return StatusCheck("echo $?", &parse_integer_status); }
StatusCheck StatusCheck::powershell() { return StatusCheck("echo $?", &parse_powershell_status); }

std::optional<ReadyCheck> ReadyCheck::for_shell(std::string_view program) {
  // The quotes keep the terminal's echo of the line from ending with the marker.
  const std::string marker = fmt::format("quendle-ready-{}", ::getpid());
  const std::string print = fmt::format("echo quendle-ready-''{}", ::getpid());
  if (program == "sh") return ReadyCheck{"PS1= PS2=; " + print, marker};
  // Without line editing bash reads what the terminal echoed once, also when it comes while a command
  // runs, and writes no bracketed-paste sequences.
  if (program == "bash") {
    return ReadyCheck{"PS0= PS1= PS2=; unset PROMPT_COMMAND; set +o emacs +o vi; " + print, marker};
  }
  return std::nullopt;
}

std::string debug_form(const StatusCheck& check) {
  return fmt::format("StatusCheck {{ command: {}, .. }}", debug_text::quoted(check.command()));
}

}  // namespace quendle::shell
