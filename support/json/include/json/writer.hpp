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
class Writer {
 public:
  /// Appends the text to `out`; writing cannot fail.
  explicit Writer(std::string& out) : buf_(&out) {}
  /// Buffers the text and hands it to `sink` in chunks; `flush` sends the rest.
  explicit Writer(Sink& sink, std::size_t chunk_size = 64 * 1024);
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
    requires(!std::same_as<Int, bool>)
  Writer& integer(Int value) {
    separate();
    append_integer(*buf_, value);
    return done();
  }
  Writer& boolean(bool value);
  Writer& null();
  /// A string holding `bytes` in Base64 (standard alphabet, "=" padding).
  Writer& base64(std::span<const std::uint8_t> bytes);

  /// Sends buffered text to the sink; returns the first error the sink reported (then and
  /// afterwards nothing more is sent). A writer over a string has nothing to flush.
  std::error_code flush();
  std::error_code error() const { return error_; }

 private:
  Writer& open(char c);
  Writer& close(char c);
  void separate() {
    if (need_comma_) buf_->push_back(',');
  }
  Writer& done() {
    need_comma_ = true;
    if (sink_ != nullptr && buf_->size() >= chunk_size_) send();
    return *this;
  }
  void send();

  std::string own_;
  std::string* buf_;
  Sink* sink_ = nullptr;
  std::size_t chunk_size_ = 0;
  bool need_comma_ = false;
  std::error_code error_;
};

}  // namespace json
