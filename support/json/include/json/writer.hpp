#pragma once

// A streaming writer of compact JSON text. Values are written in the order the caller gives
// them, with no whitespace between tokens; nothing is built in memory beyond an output buffer.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "json/number_text.hpp"
#include "json/value.hpp"

namespace json {

/// Where a buffered writer sends its text.
class Sink {
 public:
  virtual ~Sink() = default;
  /// Writes all of `bytes`, or returns the error that stopped it.
  virtual std::error_code write(std::string_view bytes) = 0;
};

/// Writes to a file descriptor (which it does not own), retrying short writes and EINTR.
class FdSink final : public Sink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  std::error_code write(std::string_view bytes) override;

 private:
  int fd_;
};

/// Appends JSON string content (without the quotes) with JSON escaping: the quotation mark and
/// reverse solidus get a reverse solidus, U+0008, U+0009, U+000A, U+000C and U+000D their short
/// escapes, other characters below U+0020 "\u00xx" (lower-case hex); everything else, U+007F
/// and non-ASCII included, is copied unchanged.
void append_escaped(std::string& out, std::string_view text);

/// Appends a quoted, escaped JSON string.
void append_quoted(std::string& out, std::string_view text);

/// The compact writer. The caller is responsible for a well-formed sequence of calls (a key
/// before every value inside an object, balanced begin/end); commas are placed by the writer.
/// Text is collected in a buffer and handed on in chunks: all of it has reached the string or
/// the sink after `flush` (a writer over a string also flushes when it is destroyed).
class Writer {
 public:
  /// Appends the text to `out`; writing cannot fail.
  explicit Writer(std::string& out, std::size_t chunk_size = DEFAULT_CHUNK);
  /// Hands the text to `sink`.
  explicit Writer(Sink& sink, std::size_t chunk_size = DEFAULT_CHUNK);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  Writer& begin_object() { return open('{'); }
  Writer& end_object() { return close('}'); }
  Writer& begin_array() { return open('['); }
  Writer& end_array() { return close(']'); }

  /// An object key; the next call writes its value.
  Writer& key(std::string_view name);

  Writer& string(std::string_view text);
  /// A double in its JSON text (`double_text`): a fractional part is kept, non-finite is null.
  Writer& number(double value);
  template <std::integral Int>
  requires(!std::same_as<Int, bool>) Writer& integer(Int value) {
    char* p = room(24);
    if constexpr (std::is_signed_v<Int>) {
      p = write_signed(p, static_cast<std::int64_t>(value));
    } else {
      p = write_unsigned(p, static_cast<std::uint64_t>(value));
    }
    pos_ = p;
    return done();
  }
  Writer& boolean(bool value);
  Writer& null();
  /// A string holding `bytes` in Base64 (standard alphabet, "=" padding).
  Writer& base64(std::span<const std::uint8_t> bytes);
  /// A whole value of the model; object keys come in ascending order, doubles as by `number`.
  Writer& value(const Value& value);

  /// Hands all buffered text on; returns the first error the sink reported (from then on
  /// nothing more is sent). A writer over a string never fails.
  std::error_code flush();
  std::error_code error() const { return error_; }

 private:
  static constexpr std::size_t DEFAULT_CHUNK = 64 * 1024;

  static char* write_signed(char* p, std::int64_t value);
  static char* write_unsigned(char* p, std::uint64_t value);

  // Room for `n` more bytes after the separating comma, if one is due; returns where to write.
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - pos_) < n + 1) make_room(n + 1);
    if (need_comma_) *pos_++ = ',';
    return pos_;
  }
  // Room for `n` more bytes, no comma.
  char* raw_room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - pos_) < n) make_room(n);
    return pos_;
  }
  void make_room(std::size_t n);
  void hand_on();
  Writer& open(char c);
  Writer& close(char c);
  Writer& done() {
    need_comma_ = true;
    return *this;
  }
  void escaped(std::string_view text);

  std::string* out_ = nullptr;
  Sink* sink_ = nullptr;
  std::string buffer_;
  char* pos_ = nullptr;
  char* end_ = nullptr;
  bool need_comma_ = false;
  std::error_code error_;
};

/// The compact JSON text of a value, appended to `out` or returned.
void append_json_text(std::string& out, const Value& value);
std::string to_json_text(const Value& value);

}  // namespace json
