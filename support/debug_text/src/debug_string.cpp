/*
 * Turns strings, characters, floating-point numbers and durations into debug text. Strings and
 * characters share one set of escapes, but each caller deals with its own quote mark and with
 * invalid input before consulting it. Floats are formatted by fmt and then respelled, while
 * durations are split with integer arithmetic, so no digit is rounded.
 */
#include "debug_text/debug_string.hpp"

#include <cmath>

#include <fmt/format.h>
#include <unicode/utf8.hpp>

namespace debug_text {

namespace {

// Escapes shared by strings and characters; false when `cp` needs none.
bool append_escape(std::string& out, char32_t cp) {
  switch (cp) {
    case U'\\': out += "\\\\"; return true;
    case U'\n': out += "\\n"; return true;
    case U'\r': out += "\\r"; return true;
    case U'\t': out += "\\t"; return true;
    case U'\0': out += "\\0"; return true;
    default: break;
  }
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) {
    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
    return true;
  }
  return false;
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  // Strict decoding hands over each bad byte alone, to be escaped.
  for (const unicode::CodePoint unit : unicode::code_points(text, unicode::Utf8Policy::Strict)) {
    if (!unit.well_formed) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[unit.offset]));
    } else if (unit.value == U'"') {
      out += "\\\"";
    } else if (!append_escape(out, unit.value)) {
      out.append(text.substr(unit.offset, unit.length));
    }
  }
  out += '"';
}

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_quoted(out, text);
  return out;
}

std::string quoted_char(char c) {
  std::string out = "'";
  const auto byte = static_cast<unsigned char>(c);
  if (c == '\'') {
    out += "\\'";
  } else if (byte >= 0x80) {
    // A single byte from 0x80 up is never a whole UTF-8 character, so it is shown as a byte.
    out += fmt::format("\\x{:02x}", byte);
  } else if (!append_escape(out, byte)) {
    out += c;
  }
  out += '\'';
  return out;
}

std::string quoted_char(char32_t c) {
  std::string out = "'";
  if (c == U'\'') {
    out += "\\'";
  } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    // Surrogates and values above 0x10FFFF have no valid UTF-8 encoding, so they must be caught
    // before append_utf8.
    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
  } else if (!append_escape(out, c)) {
    unicode::append_utf8(out, c);
  }
  out += '\'';
  return out;
}

namespace {

// fmt's shortest form switches to an exponent at the same magnitudes; only the spelling differs.
std::string tidy_float(std::string s) {
  const auto e = s.find('e');
  if (e == std::string::npos) {
    if (s.find('.') == std::string::npos) {
      s += ".0";
    }
    return s;
  }
  // The exponent loses its plus sign and leading zeros: 1e-07 becomes 1e-7 and 1e+16 becomes 1e16.
  std::string mantissa = s.substr(0, e);
  std::string exponent = s.substr(e + 1);
  bool negative = false;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    negative = exponent[0] == '-';
    exponent.erase(0, 1);
  }
  const auto nonzero = exponent.find_first_not_of('0');
  exponent = nonzero == std::string::npos ? "0" : exponent.substr(nonzero);
  return mantissa + "e" + (negative ? "-" : "") + exponent;
}

template <class F>
std::string float_debug_impl(F v) {
  // NaN and infinities are handled first, since tidy_float would add ".0" to a text without a
  // point or exponent.
  if (std::isnan(v)) {
    return "NaN";
  }
  if (std::isinf(v)) {
    return v > 0 ? "inf" : "-inf";
  }
  return tidy_float(fmt::format("{}", v));
}

// Whole units, then the remainder as a fraction without trailing zeros.
std::string decimal(std::uint64_t whole, std::uint64_t rest, std::uint64_t unit) {
  std::string out = std::to_string(whole);
  if (rest != 0) {
    std::string frac;
    // Needs rest < unit, so that each quotient is one digit. For 1050ms, rest is 50,000,000 of
    // 1,000,000,000: the digits are 0 and 5, then rest is 0 and the loop stops, giving 1.05.
    for (std::uint64_t d = unit / 10; d > 0 && rest != 0; d /= 10) {
      frac += static_cast<char>('0' + rest / d);
      rest %= d;
    }
    out += '.';
    out += frac;
  }
  return out;
}

}  // namespace

std::string float_debug(double v) { return float_debug_impl(v); }
std::string float_debug(float v) { return float_debug_impl(v); }

std::string duration_debug(std::chrono::nanoseconds d) {
  std::string sign;
  std::uint64_t ns = 0;
  if (d.count() < 0) {
    sign = "-";
    // The most negative count has no positive counterpart in its signed type, so one is added
    // before negating and restored after the conversion to unsigned.
    ns = static_cast<std::uint64_t>(-(d.count() + 1)) + 1;
  } else {
    ns = static_cast<std::uint64_t>(d.count());
  }
  constexpr std::uint64_t us = 1'000, ms = 1'000'000, s = 1'000'000'000;
  // The largest unit with a nonzero whole part wins; zero falls through to 0ns.
  if (ns >= s) {
    return sign + decimal(ns / s, ns % s, s) + "s";
  }
  if (ns >= ms) {
    return sign + decimal(ns / ms, ns % ms, ms) + "ms";
  }
  if (ns >= us) {
    return sign + decimal(ns / us, ns % us, us) + "\u00b5s";
  }
  return sign + std::to_string(ns) + "ns";
}

}  // namespace debug_text
