/*
 * Writes JSON text through a buffer into a string or a Sink. The Writer's calls ask for room for
 * the longest text they may produce, write there and move pos_ on; make_room() and hand_on() pass
 * the buffer's contents along and start it afresh. value() drives these same calls over a whole
 * tree. The first error of a Sink is kept in error_ until flush() returns it.
 */
#include "json/writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "json/base64.hpp"

namespace json {
namespace {

// For each byte: 0 when it is copied as it is, else the letter after the reverse solidus
// ('u' for the six-character form).
constexpr std::array<char, 256> ESCAPE_TABLE = [] {
  std::array<char, 256> t{};
  // Must come before the short forms below, which replace some of these entries.
  for (int c = 0; c < 0x20; ++c) t[c] = 'u';
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}();

}  // namespace

// Repeats because a write may take only part of the bytes, and starts again when a signal
// interrupts it. On an error some of the text may already have been written.
std::error_code FdSink::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return {errno, std::generic_category()};
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

void append_escaped(std::string& out, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const char* run = p;
  for (; p != end; ++p) {
    // The cast keeps bytes above 0x7f from becoming negative indexes where char is signed. Their
    // entries are 0, so UTF-8 sequences pass through unchanged.
    const char esc = ESCAPE_TABLE[static_cast<unsigned char>(*p)];
    if (esc == 0) continue;
    // Copies the plain bytes since the last escape in one go. For a"b this appends a, then \", and
    // the call after the loop adds b.
    out.append(run, p);
    if (esc == 'u') {
      static constexpr char hex[] = "0123456789abcdef";
      const auto c = static_cast<unsigned char>(*p);
      const char seq[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
      out.append(seq, 6);
    } else {
      const char seq[2] = {'\\', esc};
      out.append(seq, 2);
    }
    run = p + 1;
  }
  out.append(run, end);
}

void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  append_escaped(out, text);
  out.push_back('"');
}

Writer::Writer(std::string& out, std::size_t chunk_size) : out_(&out) {
  buffer_.resize(chunk_size < 64 ? 64 : chunk_size);
  pos_ = buffer_.data();
  end_ = pos_ + buffer_.size();
}

Writer::Writer(Sink& sink, std::size_t chunk_size) : sink_(&sink) {
  buffer_.resize(chunk_size < 64 ? 64 : chunk_size);
  pos_ = buffer_.data();
  end_ = pos_ + buffer_.size();
}

// Only text for a string is handed on here. With a Sink, flush() must be called first, or what is
// still in the buffer is lost.
Writer::~Writer() {
  if (out_ != nullptr) hand_on();
}

// The caller provides 24 bytes. The longest result, -9223372036854775808, takes 20, so the
// conversion cannot run out of space.
char* Writer::write_signed(char* p, std::int64_t value) { return std::to_chars(p, p + 24, value).ptr; }
char* Writer::write_unsigned(char* p, std::uint64_t value) { return std::to_chars(p, p + 24, value).ptr; }

// After a Sink error the text is dropped but the buffer is still emptied, so callers can go on
// writing without checking each call.
void Writer::hand_on() {
  const std::string_view text(buffer_.data(), static_cast<std::size_t>(pos_ - buffer_.data()));
  if (out_ != nullptr) {
    out_->append(text);
  } else if (!error_ && !text.empty()) {
    error_ = sink_->write(text);
  }
  pos_ = buffer_.data();
}

void Writer::make_room(std::size_t n) {
  // Emptying the buffer first means that resizing has no text to keep. The resize may move the
  // buffer, so pos_ and end_ are set again, and pointers obtained earlier are no longer good.
  hand_on();
  if (buffer_.size() < n) {
    buffer_.resize(n);
    pos_ = buffer_.data();
    end_ = pos_ + buffer_.size();
  }
}

Writer& Writer::open(char c) {
  *room(1) = c;
  ++pos_;
  // The first element after an opening bracket takes no comma.
  need_comma_ = false;
  return *this;
}

Writer& Writer::close(char c) {
  *raw_room(1) = c;
  ++pos_;
  return done();
}

namespace {

// Writes `text` escaped at `p`, which has room for six bytes per input byte.
inline char* escape_into(char* p, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  for (const char c : text) {
    const char esc = ESCAPE_TABLE[static_cast<unsigned char>(c)];
    if (esc == 0) {
      *p++ = c;
    } else if (esc == 'u') {
      const auto b = static_cast<unsigned char>(c);
      p[0] = '\\';
      p[1] = 'u';
      p[2] = '0';
      p[3] = '0';
      p[4] = hex[b >> 4];
      p[5] = hex[b & 0xf];
      p += 6;
    } else {
      p[0] = '\\';
      p[1] = esc;
      p += 2;
    }
  }
  return p;
}

// Limits one request for escaped text to 6 * 1024 = 6144 bytes, plus quotes and a colon for short
// texts.
constexpr std::size_t ESCAPE_PIECE = 1024;

}  // namespace

// Long texts go in pieces, so that the room asked for stays bounded.
void Writer::escaped(std::string_view text) {
  // A cut may fall inside a UTF-8 sequence without harm, since each byte is escaped on its own.
  while (!text.empty()) {
    const std::size_t n = text.size() < ESCAPE_PIECE ? text.size() : ESCAPE_PIECE;
    pos_ = escape_into(raw_room(n * 6), text.substr(0, n));
    text.remove_prefix(n);
  }
}

Writer& Writer::key(std::string_view name) {
  if (name.size() <= ESCAPE_PIECE) {
    // Six bytes per input byte, two quotes and a colon: a name of 10 bytes asks for 63. One
    // request covers everything, so escape_into() needs no checks.
    char* p = room(name.size() * 6 + 3);
    *p++ = '"';
    p = escape_into(p, name);
    p[0] = '"';
    p[1] = ':';
    pos_ = p + 2;
  } else {
    *room(1) = '"';
    ++pos_;
    escaped(name);
    char* p = raw_room(2);
    p[0] = '"';
    p[1] = ':';
    pos_ = p + 2;
  }
  // The value follows the colon directly, without a comma.
  need_comma_ = false;
  return *this;
}

Writer& Writer::string(std::string_view text) {
  if (text.size() <= ESCAPE_PIECE) {
    char* p = room(text.size() * 6 + 2);
    *p++ = '"';
    p = escape_into(p, text);
    *p++ = '"';
    pos_ = p;
  } else {
    *room(1) = '"';
    ++pos_;
    escaped(text);
    *raw_room(1) = '"';
    ++pos_;
  }
  return done();
}

Writer& Writer::number(double value) {
  pos_ = write_double(room(MAX_DOUBLE_TEXT), value);
  return done();
}

Writer& Writer::boolean(bool value) {
  char* p = room(5);
  pos_ = value ? std::copy_n("true", 4, p) : std::copy_n("false", 5, p);
  return done();
}

Writer& Writer::null() {
  pos_ = std::copy_n("null", 4, room(4));
  return done();
}

Writer& Writer::base64(std::span<const std::uint8_t> bytes) {
  *room(1) = '"';
  ++pos_;
  // Whole groups of three bytes per piece, so that padding comes only at the very end.
  constexpr std::size_t piece = 3 * 1024;
  std::string encoded;
  while (!bytes.empty()) {
    const std::size_t n = bytes.size() < piece ? bytes.size() : piece;
    encoded.clear();
    append_base64(encoded, bytes.first(n));
    // raw_room() is used as this is inside the quotes, where no comma may appear. A full piece of
    // 3072 bytes becomes 4096 characters.
    pos_ = std::copy(encoded.begin(), encoded.end(), raw_room(encoded.size()));
    bytes = bytes.subspan(n);
  }
  *raw_room(1) = '"';
  ++pos_;
  return done();
}

Writer& Writer::value(const Value& v) {
  // Containers are walked without recursion, so that any depth can be written.
  struct Open {
    Value container;
    std::size_t next;
  };
  std::vector<Open> open;
  const auto scalar = [this](const Value& x) {
    switch (x.kind()) {
      case Kind::Null: null(); break;
      case Kind::Bool: boolean(x.as_bool()); break;
      case Kind::Unsigned: integer(x.as_unsigned()); break;
      case Kind::Negative: integer(x.as_negative()); break;
      case Kind::Double: number(x.as_double()); break;
      case Kind::String: string(x.as_string()); break;
      // enter() sends only scalars here, so containers need no action.
      case Kind::Array:
      case Kind::Object: break;
    }
  };
  const auto enter = [&](const Value& x) {
    if (!x.is_container()) {
      scalar(x);
    } else {
      if (x.is_array()) {
        begin_array();
      } else {
        begin_object();
      }
      open.push_back(Open{x, 0});
    }
  };
  enter(v);
  while (!open.empty()) {
    // enter() may grow `open` and move its elements, so `top` is not used after the calls to it
    // below.
    Open& top = open.back();
    if (top.next == top.container.size()) {
      if (top.container.is_array()) {
        end_array();
      } else {
        end_object();
      }
      open.pop_back();
      continue;
    }
    const std::size_t i = top.next++;
    if (top.container.is_array()) {
      enter(top.container[i]);
    } else {
      Member m = top.container.member(i);
      key(m.key);
      enter(m.value);
    }
  }
  return *this;
}

void append_json_text(std::string& out, const Value& value) {
  // The last part reaches `out` when this writer is destroyed, so the text is complete only once
  // the function has returned.
  Writer writer(out, 1024);
  writer.value(value);
}

std::string to_json_text(const Value& value) {
  std::string out;
  append_json_text(out, value);
  return out;
}

// The error is not cleared, so later calls return it again. For a string there is no Sink to set
// one.
std::error_code Writer::flush() {
  hand_on();
  return error_;
}

}  // namespace json
