/*
 * Writes numbers as text for three number types, all by appending to a string the caller owns; the
 * number_text() overloads wrap that in a new string. A double gets its shortest round-tripping
 * digits first, which are then laid out by hand around the decimal point.
 */
#include "handlebars/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace handlebars {

namespace {

template <class Int>
void append_integer(std::string& out, Int value) {
  // A 64-bit integer takes at most 20 characters with its sign, so to_chars cannot run out of
  // room.
  char buf[24];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}

}  // namespace

void append_number_text(std::string& out, std::int64_t value) { append_integer(out, value); }
void append_number_text(std::string& out, std::uint64_t value) { append_integer(out, value); }

void append_number_text(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Shortest round-tripping digits, in scientific form "d.ddde+XX"; the layout is ours.
  char buf[40];
  auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const char* p = buf;
  const char* end = result.ptr;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  char digits[20];
  int count = 0;
  while (p != end && *p != 'e') {
    if (*p != '.') digits[count++] = *p;
    ++p;
  }
  int exponent = 0;
  if (p != end) {
    ++p;  // 'e'
    // from_chars accepts a minus but no plus, so the plus is skipped.
    std::from_chars(*p == '+' ? p + 1 : p, end, exponent);
  }
  // The decimal point sits after `point` digits.
  const int point = exponent + 1;
  // 1e21 has point 22 and becomes `1e+21`; 1e-7 has point -6 and becomes `1e-7`; 1e-6 with point
  // -5 still becomes `0.000001`.
  if (point > 21 || point <= -6) {
    out += digits[0];
    if (count > 1) {
      out += '.';
      out.append(digits + 1, count - 1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    append_integer(out, std::abs(exponent));
  } else if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits, count);
  } else if (point >= count) {
    out.append(digits, count);
    out.append(static_cast<std::size_t>(point - count), '0');
    // Whole numbers keep a `.0`: 1200 has digits `12` and point 4, so it becomes `1200.0`.
    out += ".0";
  } else {
    out.append(digits, point);
    out += '.';
    out.append(digits + point, count - point);
  }
}

std::string number_text(double value) {
  std::string out;
  append_number_text(out, value);
  return out;
}

std::string number_text(std::int64_t value) {
  std::string out;
  append_number_text(out, value);
  return out;
}

std::string number_text(std::uint64_t value) {
  std::string out;
  append_number_text(out, value);
  return out;
}

}  // namespace handlebars
