#pragma once
// The error of reading XML: a kind, a fixed detail text and the byte offset where it was found.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

namespace xml {

enum class ErrorKind : std::uint8_t {
  Io,           // the byte source failed
  Syntax,       // markup still open at the end of the input, or a "<!" that starts nothing known
  IllFormed,    // a mismatched end tag, an end tag with nothing open, "&" without ";", ...
  Attribute,    // an unquoted or missing value, a repeated name
  Encoding,     // bytes that must be UTF-8 and are not
  Escape,       // a malformed character reference or an unknown entity
  Limit,        // a name, value, tag, comment, ... larger than its limit, or elements nested too deep
  OutOfMemory,  // an allocation failed
};

// "Io", "Syntax", ...
std::string_view kind_name(ErrorKind kind);

// One reading failure. Positions are byte offsets from the start of the input (a leading byte-order
// mark not counted).
class Error {
 public:
  Error(ErrorKind kind, std::string detail, std::uint64_t position)
      : kind_(kind), detail_(std::move(detail)), position_(position) {}
  static Error io(std::error_code code, std::uint64_t position);
  // Needs no allocation.
  static Error out_of_memory(std::uint64_t position) noexcept { return Error(ErrorKind::OutOfMemory, position); }

  ErrorKind kind() const noexcept { return kind_; }
  // The text after the kind's prefix, such as "unclosed comment".
  const std::string& detail() const noexcept { return detail_; }
  std::uint64_t position() const noexcept { return position_; }
  // The source's error, for Io errors.
  std::optional<std::error_code> io_error() const noexcept { return io_; }

  // The kind's prefix and the detail: "syntax error: unclosed comment", "I/O error: Input/output error",
  // "limit exceeded: comment longer than 16777216 bytes"; "out of memory" alone.
  std::string message() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  Error(ErrorKind kind, std::uint64_t position) noexcept : kind_(kind), position_(position) {}

  ErrorKind kind_;
  std::string detail_;
  std::uint64_t position_;
  std::optional<std::error_code> io_;
};

// "Error { kind: Syntax, detail: \"unclosed comment\", position: 4 }"
std::string debug_form(const Error& error);

}  // namespace xml

template <>
struct fmt::formatter<xml::Error> : fmt::formatter<std::string_view> {
  auto format(const xml::Error& error, fmt::format_context& ctx) const -> decltype(ctx.out()) {
    return fmt::formatter<std::string_view>::format(error.message(), ctx);
  }
};
