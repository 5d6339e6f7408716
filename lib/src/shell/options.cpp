#include "quendle/shell/options.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "styled_text/utf8.hpp"

namespace quendle::shell {

namespace {

// The characters with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

// The code point of the valid UTF-8 character `bytes`.
char32_t code_point(std::string_view bytes) {
  auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i])); };
  switch (bytes.size()) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// `text` (valid UTF-8) without white space at either end.
std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    std::size_t len = 1;
    while (len < text.size() && is_continuation(text[len])) ++len;
    if (!is_white_space(code_point(text.substr(0, len)))) break;
    text.remove_prefix(len);
  }
  while (!text.empty()) {
    std::size_t len = 1;
    while (len < text.size() && is_continuation(text[text.size() - len])) ++len;
    if (!is_white_space(code_point(text.substr(text.size() - len)))) break;
    text.remove_suffix(len);
  }
  return text;
}

}  // namespace

std::expected<std::string, IoError> decode_utf8_line(std::string_view bytes) {
  if (auto valid = styled_text::validate_utf8(bytes); !valid) {
    return std::unexpected(IoError(IoErrorKind::InvalidData, valid.error().message()));
  }
  return std::string(bytes);
}

LineDecoder strict_utf8_decoder() { return LineDecoder(&decode_utf8_line); }

std::optional<ExitStatus> parse_integer_status(const styled_text::StyledStr& reply) {
  std::string_view text = trim_white_space(reply.text());
  // An optional sign and at least one digit, nothing else; from_chars takes no '+' itself.
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  std::int32_t code = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return ExitStatus(code);
}

std::optional<ExitStatus> parse_powershell_status(const styled_text::StyledStr& reply) {
  std::string_view text = trim_white_space(reply.text());
  if (text == "True") return ExitStatus(0);
  if (text == "False") return ExitStatus(1);
  return std::nullopt;
}

StatusCheck::StatusCheck(std::string command, Parser parser)
    : command_(std::move(command)), parser_(std::move(parser)) {
  if (command_.find_first_of("\r\n") != std::string::npos) {
    std::fputs("`command` contains a newline character ('\\n' or '\\r')\n", stderr);
    std::abort();
  }
}

StatusCheck StatusCheck::posix() { return StatusCheck("echo $?", &parse_integer_status); }
StatusCheck StatusCheck::powershell() { return StatusCheck("echo $?", &parse_powershell_status); }

std::string debug_form(const StatusCheck& check) {
  return fmt::format("StatusCheck {{ command: {}, .. }}", tracing::quoted(check.command()));
}

}  // namespace quendle::shell
