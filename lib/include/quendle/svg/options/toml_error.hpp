#pragma once

// The error of reading a TOML document: a syntax error of the text, or a value that does not fit
// the record being read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <error_chain/error.hpp>

namespace quendle::svg {

/// A place in a TOML document as the TOML reader counts it: 1-based line, 1-based column counted
/// in characters (not bytes). Line 0 means unknown.
struct TomlPosition {
  std::uint32_t line = 0;
  std::uint32_t column = 0;

  friend bool operator==(const TomlPosition&, const TomlPosition&) = default;
};

/// The reader's region of a value or key: from `begin` to just past its end.
struct TomlRegion {
  TomlPosition begin;
  TomlPosition end;

  friend bool operator==(const TomlRegion&, const TomlRegion&) = default;
};

/// Bytes [start, end) of a document's text.
struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;

  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

/// Where an error starts in the document: 1-based line and 1-based column in characters.
struct LineColumn {
  std::size_t line = 0;
  std::size_t column = 0;

  friend bool operator==(const LineColumn&, const LineColumn&) = default;
};

/// A failed read: the message, the region of the innermost value (or key) that failed, the keys
/// from the root table down to it (outermost first) and, once attached, the document's text,
/// which turns the region into a byte range and lets the display quote the line.
class TomlError {
 public:
  explicit TomlError(std::string message, std::optional<TomlRegion> region = std::nullopt);

  /// The bare message ("missing field `title`"), without position or key path.
  const std::string& message() const noexcept { return message_; }
  const std::optional<TomlRegion>& region() const noexcept { return region_; }
  /// Keys from the root table down to the failing value, outermost first.
  std::vector<std::string> key_path() const;
  /// Puts `key` in front of the key path, as the error leaves the table that holds it.
  void add_outer_key(std::string key);

  /// Attaches the document's text; from then on the error has a byte range (when it has a region).
  void set_document(std::string text);
  const std::optional<std::string>& document() const noexcept { return document_; }
  /// The failing value's bytes; known once the document is attached. Always on character
  /// boundaries, within the text, and never ending before it starts.
  const std::optional<ByteRange>& span() const noexcept { return span_; }
  /// Where the failing value starts, as the reader counts (the start of the region), once the
  /// span is known.
  std::optional<LineColumn> location() const;

  /// With a span: "TOML parse error at line L, column C", the line itself with a marker under the
  /// span, and the message, on separate lines. Without one: the message followed by the key path
  /// in backquotes ("missing field `title` for key `window`"). No newline at the end.
  std::string display() const;

 private:
  std::string message_;
  std::optional<TomlRegion> region_;
  std::vector<std::string> reversed_keys_;
  std::optional<std::string> document_;
  std::optional<ByteRange> span_;
};

/// "TomlError { message: \"...\", span: Some(4..5), keys: [\"width\"] }"
std::string debug_form(const TomlError& error);
/// One message: the display form, so that a chain of causes shows the place of the fault.
error_chain::Error to_error_chain(const TomlError& error);

}  // namespace quendle::svg
