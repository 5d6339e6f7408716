/*
 * Parses JSON text strictly and feeds it to a Builder as it goes. `value()` reads one value and
 * opens containers down to the first scalar or empty container; `run()` then takes the commas and
 * closing brackets, with `open_` recording which containers are open. All methods advance the
 * shared position `i_`, and the first failure stops the parse by passing false up to `run()`. Just
 * then is the failure's byte position turned into a line and column.
 */
#include "json/parse.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <unicode/utf8.hpp>

#include "json/builder.hpp"
#include "json/writer.hpp"

namespace json {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Failure {
  const char* reason;
  std::size_t position;
};

// Holds a view of the text and a reference to the builder, so both must outlive it. After a
// failure the builder is left with an unfinished document.
class Parser {
 public:
  Parser(std::string_view text, Builder& out) : s_(text), out_(out) {}

  // The whole text as one value; false with `failure_` set when it is not.
  bool run() {
    skip_space();
    while (true) {
      if (!value()) return false;
      // After a value: close the containers it completes, or go on to the next member.
      while (true) {
        // No container is open, so the value just read was the root and only white space may
        // follow.
        if (open_.empty()) {
          skip_space();
          if (i_ != s_.size()) return fail("unexpected text after the value");
          return true;
        }
        skip_space();
        if (i_ == s_.size()) return fail("unexpected end of input");
        const char c = s_[i_];
        const bool object = open_.back();
        if (c == ',') {
          ++i_;
          skip_space();
          // An array element is read by the outer loop's `value()`. `member_key` reads a member's
          // value itself, so objects stay in this loop. After a comma neither accepts a closing
          // bracket, so [1,] fails.
          if (!object) break;
          // The key and the member's value.
          if (!member_key()) return false;
          continue;
        }
        if (c == (object ? '}' : ']')) {
          ++i_;
          open_.pop_back();
          if (object) {
            out_.end_object();
          } else {
            out_.end_array();
          }
          continue;
        }
        return fail(object ? "expected ',' or '}'" : "expected ',' or ']'");
      }
    }
  }

  const Failure& failure() const { return failure_; }
  std::size_t position() const { return i_; }

 private:
  bool fail(const char* reason) { return fail_at(reason, i_); }
  bool fail_at(const char* reason, std::size_t at) {
    failure_ = Failure{reason, at};
    return false;
  }

  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }

  // One value at i_; a container is opened (and its first key read) and left for run() to go on.
  bool value() {
    skip_space();
    if (i_ == s_.size()) return fail("unexpected end of input");
    switch (s_[i_]) {
      case '{':
      case '[': {
        const bool object = s_[i_] == '{';
        // Bounds `open_` and also the recursion, as `value()` and `member_key()` call each other
        // once per opened container. An empty container counts too.
        if (open_.size() >= MAX_NESTING) return fail("recursion limit exceeded");
        ++i_;
        skip_space();
        // Empty containers are closed here, the only place where a bracket may follow without a
        // value; they do not enter `open_`.
        if (i_ < s_.size() && s_[i_] == (object ? '}' : ']')) {
          ++i_;
          if (object) {
            out_.begin_object().end_object();
          } else {
            out_.begin_array().end_array();
          }
          return true;
        }
        if (object) {
          out_.begin_object();
        } else {
          out_.begin_array();
        }
        // From here `run()` is responsible for closing the container.
        open_.push_back(object);
        if (object) return member_key();
        return value();
      }
      case '"': {
        std::string_view text;
        if (!string(text)) return false;
        // The builder copies the bytes, so the next string can reuse the scratch buffer.
        out_.string(text);
        return true;
      }
      case 't': return literal("true", [this] { out_.boolean(true); });
      case 'f': return literal("false", [this] { out_.boolean(false); });
      case 'n': return literal("null", [this] { out_.null(); });
      default:
        if (s_[i_] == '-' || (s_[i_] >= '0' && s_[i_] <= '9')) return number();
        return fail("expected a value");
    }
  }

  // A key, its colon and the value.
  bool member_key() {
    if (i_ == s_.size()) return fail("unexpected end of input");
    if (s_[i_] != '"') return fail("expected a string key");
    std::string_view key;
    if (!string(key)) return false;
    out_.key(key);
    skip_space();
    if (i_ == s_.size()) return fail("unexpected end of input");
    if (s_[i_] != ':') return fail("expected ':'");
    ++i_;
    return value();
  }

  // Matches just the word's own length: in "truex" the word is accepted and the x fails afterwards
  // as unexpected text.
  template <class Emit>
  bool literal(std::string_view word, Emit emit) {
    if (s_.substr(i_, word.size()) != word) return fail("expected a value");
    i_ += word.size();
    emit();
    return true;
  }

  // A string at i_ (its opening quote); `text` views the source when it has no escapes, else the
  // scratch buffer.
  bool string(std::string_view& text) {
    ++i_;
    const std::size_t start = i_;
    bool escaped = false;
    scratch_.clear();
    std::size_t run = start;  // start of the bytes not yet copied to the scratch buffer
    while (true) {
      if (i_ == s_.size()) return fail("unexpected end of input");
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') break;
      // JSON allows these characters in strings only as escapes.
      if (c < 0x20) return fail("control character in string");
      if (c >= 0x80) {
        // Bytes from 0x80 on are checked one whole character at a time, so malformed UTF-8 does
        // not reach the document.
        const unicode::CodePoint character = unicode::decode(s_, i_, unicode::Utf8Policy::Strict);
        if (!character.well_formed) return fail("invalid UTF-8 in string");
        i_ += character.length;
        continue;
      }
      if (c != '\\') {
        ++i_;
        continue;
      }
      escaped = true;
      // Copies the plain bytes before the escape; `escape()` then appends the character itself,
      // and the next run starts behind it.
      scratch_.append(s_.data() + run, i_ - run);
      if (!escape()) return false;
      run = i_;
    }
    if (escaped) {
      scratch_.append(s_.data() + run, i_ - run);
      // This view lasts until the next call of `string()`, which clears the buffer.
      text = scratch_;
    } else {
      text = s_.substr(start, i_ - start);
    }
    ++i_;
    return true;
  }

  // An escape at i_ (its reverse solidus), appended to the scratch buffer.
  bool escape() {
    // Errors in the escape are reported at its reverse solidus, except for the end of the input.
    const std::size_t at = i_;
    if (++i_ == s_.size()) return fail("unexpected end of input");
    const char e = s_[i_++];
    switch (e) {
      case '"': scratch_ += '"'; return true;
      case '\\': scratch_ += '\\'; return true;
      case '/': scratch_ += '/'; return true;
      case 'b': scratch_ += '\b'; return true;
      case 'f': scratch_ += '\f'; return true;
      case 'n': scratch_ += '\n'; return true;
      case 'r': scratch_ += '\r'; return true;
      case 't': scratch_ += '\t'; return true;
      case 'u': break;
      default: return fail_at("invalid escape", at);
    }
    char32_t unit;
    if (!hex4(unit, at)) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      char32_t low;
      if (s_.substr(i_, 2) != "\\u") return fail_at("lone surrogate in \\u escape", at);
      i_ += 2;
      if (!hex4(low, at)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail_at("lone surrogate in \\u escape", at);
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return fail_at("lone surrogate in \\u escape", at);
    }
    unicode::append_utf8(scratch_, unit);
    return true;
  }

  // Reads exactly four hex digits at `i_`; `escape_at` is used only to report a wrong digit.
  bool hex4(char32_t& unit, std::size_t escape_at) {
    unit = 0;
    for (int k = 0; k < 4; ++k) {
      if (i_ == s_.size()) return fail("unexpected end of input");
      const int d = hex_digit(s_[i_]);
      if (d < 0) return fail_at("invalid \\u escape", escape_at);
      unit = unit * 16 + static_cast<char32_t>(d);
      ++i_;
    }
    return true;
  }

  // Takes one digit or more, so "1." and "1e" fail.
  bool digits() {
    if (i_ == s_.size() || s_[i_] < '0' || s_[i_] > '9') {
      return fail(i_ == s_.size() ? "unexpected end of input" : "invalid number");
    }
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    return true;
  }

  bool number() {
    const std::size_t start = i_;
    const bool negative = s_[i_] == '-';
    if (negative) ++i_;
    const std::size_t int_start = i_;
    // Nothing may follow a leading zero but a point or an exponent: in "01" the number ends after
    // the 0, and the 1 is then unexpected text.
    if (i_ < s_.size() && s_[i_] == '0') {
      ++i_;
    } else if (!digits()) {
      return false;
    }
    const std::size_t int_end = i_;
    bool integer = true;
    if (i_ < s_.size() && s_[i_] == '.') {
      integer = false;
      ++i_;
      if (!digits()) return false;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      integer = false;
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!digits()) return false;
    }
    if (integer) {
      std::uint64_t magnitude = 0;
      // Reads the digits without the sign, so the full unsigned range is available;
      // 18446744073709551616 no longer fits and goes on to the double below.
      const auto [end, ec] = std::from_chars(s_.data() + int_start, s_.data() + int_end, magnitude);
      (void)end;
      if (ec == std::errc()) {
        if (!negative) {
          out_.integer(magnitude);
          return true;
        }
        // The negative range reaches one further than the positive, to 2^63. The subtraction wraps
        // in unsigned arithmetic, where the cast gives the right value: 5 becomes 2^64 - 5, which
        // is -5.
        if (magnitude <= std::uint64_t{1} << 63) {
          out_.integer(magnitude == 0 ? std::int64_t{0} : static_cast<std::int64_t>(0 - magnitude));
          return true;
        }
      }
      // Beyond 64 bits: a double.
    }
    double d = 0;
    const auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + i_, d);
    (void)end;
    // std::from_chars reports both overflow and underflow this way and leaves `d` unchanged. With
    // strtod, 1e400 is infinite and fails, while 1e-400 gives a finite value and is accepted.
    if (ec == std::errc::result_out_of_range) {
      // Too large, or too small for a double: the C library tells which.
      const std::string copy(s_.substr(start, i_ - start));
      errno = 0;
      d = std::strtod(copy.c_str(), nullptr);
      if (!std::isfinite(d)) return fail_at("number out of range", start);
    }
    out_.number(d);
    return true;
  }

  std::string_view s_;
  Builder& out_;
  std::size_t i_ = 0;
  std::vector<bool> open_;  // the open containers: true for an object
  std::string scratch_;
  Failure failure_{"", 0};
};

// Counts lines and columns from 1 by going through the text up to the failure. Continuation bytes
// are skipped, so a two-byte character such as é moves the column by one.
ReadError make_error(std::string_view text, const Failure& f) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < f.position && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if (!unicode::is_continuation_byte(text[i])) {
      ++column;
    }
  }
  return ReadError(std::string(f.reason) + " at line " + std::to_string(line) + ", column " + std::to_string(column),
                   f.position);
}

}  // namespace

std::string debug_form(const ReadError& error) {
  std::string out = "ReadError { message: ";
  // The message is quoted, so special characters in it cannot break the form.
  append_quoted(out, error.message());
  out += ", position: ";
  append_integer(out, error.position());
  out += " }";
  return out;
}

std::expected<Document, ReadError> parse_document(std::string_view text) {
  std::size_t position = 0;
  try {
    // On failure the builder's destructor frees the partial document.
    Builder builder;
    Parser parser(text, builder);
    const bool ok = parser.run();
    position = parser.position();
    if (!ok) return std::unexpected(make_error(text, parser.failure()));
    return builder.finish();
  } catch (const std::bad_alloc&) {
    return std::unexpected(ReadError("out of memory", position));
  }
}

std::expected<Value, ReadError> parse(std::string_view text) {
  auto doc = parse_document(text);
  // The error of `parse_document` is passed on unchanged.
  if (!doc) return std::unexpected(std::move(doc).error());
  return doc->value();
}

}  // namespace json
