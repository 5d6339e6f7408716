#include "json/writer.hpp"

#include <array>
#include <cerrno>
#include <unistd.h>

#include "json/base64.hpp"

namespace json {
namespace {

// For each byte: 0 when it is copied as it is, else the letter after the reverse solidus
// ('u' for the six-character form).
constexpr std::array<char, 256> escape_table = [] {
  std::array<char, 256> t{};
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
    const char esc = escape_table[static_cast<unsigned char>(*p)];
    if (esc == 0) continue;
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

Writer::Writer(Sink& sink, std::size_t chunk_size)
    : buf_(&own_), sink_(&sink), chunk_size_(chunk_size == 0 ? 1 : chunk_size) {
  own_.reserve(chunk_size_ + 256);
}

Writer& Writer::open(char c) {
  separate();
  buf_->push_back(c);
  need_comma_ = false;
  return *this;
}

Writer& Writer::close(char c) {
  buf_->push_back(c);
  return done();
}

Writer& Writer::key(std::string_view name) {
  separate();
  append_quoted(*buf_, name);
  buf_->push_back(':');
  need_comma_ = false;
  return *this;
}

Writer& Writer::string(std::string_view text) {
  separate();
  append_quoted(*buf_, text);
  return done();
}

Writer& Writer::number(double value) {
  separate();
  append_double(*buf_, value);
  return done();
}

Writer& Writer::boolean(bool value) {
  separate();
  buf_->append(value ? "true" : "false");
  return done();
}

Writer& Writer::null() {
  separate();
  buf_->append("null");
  return done();
}

Writer& Writer::base64(std::span<const std::uint8_t> bytes) {
  separate();
  buf_->push_back('"');
  append_base64(*buf_, bytes);
  buf_->push_back('"');
  return done();
}

void Writer::send() {
  if (!error_) error_ = sink_->write(own_);
  own_.clear();
}

std::error_code Writer::flush() {
  if (sink_ != nullptr && !own_.empty()) send();
  return error_;
}

}  // namespace json
