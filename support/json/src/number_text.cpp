#include "json/number_text.hpp"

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
    if (*p == '+' || *p == '-') neg_exp = *p++ == '-';
    int e = 0;
    std::from_chars(p, end, e);
    d.exponent = neg_exp ? -e : e;
  }
  return d;
}

void append_exponent_form(std::string& out, const Digits& d) {
  if (d.negative) out.push_back('-');
  out.push_back(d.digits[0]);
  if (d.count > 1) {
    out.push_back('.');
    out.append(d.digits + 1, d.count - 1);
  }
  out.push_back('e');
  char buf[8];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d.exponent);
  (void)ec;
  out.append(buf, end);
}

void append_fixed_form(std::string& out, const Digits& d) {
  if (d.negative) out.push_back('-');
  if (d.exponent >= 0) {
    const int int_len = d.exponent + 1;
    if (d.count <= int_len) {
      out.append(d.digits, d.count);
      out.append(static_cast<std::size_t>(int_len - d.count), '0');
      out.append(".0");
    } else {
      out.append(d.digits, int_len);
      out.push_back('.');
      out.append(d.digits + int_len, d.count - int_len);
    }
  } else {
    out.append("0.");
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out.append(d.digits, d.count);
  }
}

void append_finite(std::string& out, double value, Layout layout) {
  const Digits d = shortest_digits(value);
  const double magnitude = std::fabs(value);
  if (layout == Layout::Auto && (magnitude >= 1e16 || (magnitude != 0.0 && magnitude < 1e-4))) {
    append_exponent_form(out, d);
  } else {
    append_fixed_form(out, d);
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
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

}  // namespace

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
