/*
 * Writes numbers as text. A double is first reduced to its shortest digits and a decimal exponent,
 * then laid out with an exponent or in fixed form; the automatic layout chooses by magnitude. NaN
 * and the infinities become "null" in the JSON functions and words in the debug and plain ones.
 * Integers go straight through std::to_chars.
 */
#include "json/number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace json {
namespace {

enum class Layout { Auto, Fixed };

// The shortest round-tripping digits of a finite double, as from std::to_chars in scientific
// form: value = 0.D × 10^(exponent + 1) = D[0].D[1..] × 10^exponent.
struct Digits {
  bool negative = false;
  char digits[24];
  int count = 0;
  // 1234.5 has the digits 12345 and the exponent 3.
  int exponent = 0;
};

Digits shortest_digits(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  (void)ec;  // 64 bytes always suffice for a double
  Digits d;
  const char* p = buf;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') d.digits[d.count++] = *p;
  }
  if (p != end) {
    ++p;  // 'e'
    bool neg_exp = false;
    // std::from_chars does not accept a '+', so the sign is read by hand.
    if (*p == '+' || *p == '-') neg_exp = *p++ == '-';
    int e = 0;
    std::from_chars(p, end, e);
    d.exponent = neg_exp ? -e : e;
  }
  return d;
}

// Writes at `out`; the exponent form needs at most 25 bytes.
char* write_exponent_form(char* out, const Digits& d) {
  if (d.negative) *out++ = '-';
  *out++ = d.digits[0];
  // A single digit gets no point: 1e16 is written "1e16".
  if (d.count > 1) {
    *out++ = '.';
    out = std::copy(d.digits + 1, d.digits + d.count, out);
  }
  *out++ = 'e';
  return std::to_chars(out, out + 8, d.exponent).ptr;
}

// The fixed form; it needs at most 24 + |exponent| bytes.
char* write_fixed_form(char* out, const Digits& d) {
  if (d.negative) *out++ = '-';
  if (d.exponent >= 0) {
    const int int_len = d.exponent + 1;
    // 1500 has the digits 15 and int_len 4: two zeros fill it up, and ".0" still shows a double,
    // giving "1500.0".
    if (d.count <= int_len) {
      out = std::copy(d.digits, d.digits + d.count, out);
      out = std::fill_n(out, int_len - d.count, '0');
      *out++ = '.';
      *out++ = '0';
    } else {
      // The point falls inside the digits: 125 with exponent 1 gives "12.5".
      out = std::copy(d.digits, d.digits + int_len, out);
      *out++ = '.';
      out = std::copy(d.digits + int_len, d.digits + d.count, out);
    }
  } else {
    *out++ = '0';
    *out++ = '.';
    // 0.00025 has the digits 25 and exponent -4, so three zeros follow the point.
    out = std::fill_n(out, -d.exponent - 1, '0');
    out = std::copy(d.digits, d.digits + d.count, out);
  }
  return out;
}

// Zero is excepted from the lower bound and so is written "0.0".
bool wants_exponent(double value) {
  const double magnitude = std::fabs(value);
  return magnitude >= 1e16 || (magnitude != 0.0 && magnitude < 1e-4);
}

// The automatic layout of a finite value: with exponents -5 to 15 the fixed form takes at most
// 1 + 17 + 1 + 4 = 23 bytes, the exponent form at most 25.
char* write_finite(char* out, double value) {
  const Digits d = shortest_digits(value);
  return wants_exponent(value) ? write_exponent_form(out, d) : write_fixed_form(out, d);
}

void append_finite(std::string& out, double value, Layout layout) {
  if (layout == Layout::Auto) {
    char buf[MAX_DOUBLE_TEXT];
    out.append(buf, write_finite(buf, value));
  } else {
    const Digits d = shortest_digits(value);
    const std::size_t start = out.size();
    // Room for the longest fixed form, cut to the real end below. 1e300 takes 303 characters of
    // the 332 reserved.
    out.resize(start + 32 + static_cast<std::size_t>(d.exponent < 0 ? -d.exponent : d.exponent));
    char* end = write_fixed_form(out.data() + start, d);
    out.resize(static_cast<std::size_t>(end - out.data()));
  }
}

void append_non_finite(std::string& out, double value) {
  if (std::isnan(value)) {
    out.append("NaN");
  } else {
    out.append(value < 0 ? "-inf" : "inf");
  }
}

template <class Int>
void append_int(std::string& out, Int value) {
  // The longest 64-bit values take 20 characters, sign included.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

}  // namespace

// Writes no terminator and returns the end of the text; the caller provides the room, up to 25
// bytes.
char* write_double(char* out, double value) {
  if (std::isfinite(value)) return write_finite(out, value);
  return std::copy_n("null", 4, out);
}

void append_double(std::string& out, double value) {
  if (std::isfinite(value)) {
    append_finite(out, value, Layout::Auto);
  } else {
    out.append("null");
  }
}

std::string double_text(double value) {
  std::string out;
  append_double(out, value);
  return out;
}

// Differs from `append_double` only for NaN and the infinities, which stay distinguishable.
void append_double_debug(std::string& out, double value) {
  if (std::isfinite(value)) {
    append_finite(out, value, Layout::Auto);
  } else {
    append_non_finite(out, value);
  }
}

std::string double_debug(double value) {
  std::string out;
  append_double_debug(out, value);
  return out;
}

// Uses no exponent at any magnitude: 1e20 becomes "100000000000000000000.0".
std::string double_plain(double value) {
  std::string out;
  if (std::isfinite(value)) {
    append_finite(out, value, Layout::Fixed);
  } else {
    append_non_finite(out, value);
  }
  return out;
}

void append_signed(std::string& out, std::int64_t value) { append_int(out, value); }
void append_unsigned(std::string& out, std::uint64_t value) { append_int(out, value); }

}  // namespace json
