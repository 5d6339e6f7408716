/*
 * Turns styled text into terminal escape sequences. ansi_style_start writes the opening sequences
 * of one style into a caller's buffer through the small put helpers, which each return the next
 * write position. append_ansi_visible walks the spans, wraps each styled piece in such a start and
 * a full reset, and shows control characters instead of sending them; append_ansi and to_ansi
 * leave the writing to write_ansi.
 */
#include "styled_text/ansi_writer.hpp"

#include <cstring>

#include <unicode/control_pictures.hpp>

namespace styled_text {

namespace {

// The caller must have room for all of `s`. No terminating NUL is written, so the returned pointer
// is the only record of how much was put.
char* put(char* out, std::string_view s) noexcept {
  std::memcpy(out, s.data(), s.size());
  return out + s.size();
}

// Holds for values up to 999, as the hundreds are written as one digit. The tests look at the
// whole of `v`, so an inner zero is kept: 205 gives "205", 7 gives "7".
char* put_number(char* out, unsigned v) noexcept {
  if (v >= 100) *out++ = static_cast<char>('0' + v / 100);
  if (v >= 10) *out++ = static_cast<char>('0' + (v / 10) % 10);
  *out++ = static_cast<char>('0' + v % 10);
  return out;
}

char* put_rgb(char* out, std::string_view prefix, Rgb c) noexcept {
  out = put(out, prefix);
  out = put_number(out, c.r);
  *out++ = ';';
  out = put_number(out, c.g);
  *out++ = ';';
  out = put_number(out, c.b);
  *out++ = 'm';
  return out;
}

// `base` is 3 for the foreground and 4 for the background; bright basic colours use base + 6 ("9x", "10x").
char* put_color(char* out, const ColorSpec& color, unsigned base) noexcept {
  switch (color.kind()) {
    case ColorSpec::Kind::Ansi: {
      const unsigned n = *color.as_ansi();
      out = put(out, "\x1b[");
      // Ansi 1 as foreground gives 3 * 10 + 1 = 31; Ansi 9 gives (3 + 6) * 10 + 1 = 91, and 101 as
      // background.
      out = put_number(out, (n < 8 ? base : base + 6) * 10 + n % 8);
      *out++ = 'm';
      return out;
    }
    case ColorSpec::Kind::Indexed:
      out = put(out, base == 3 ? std::string_view{"\x1b[38;5;"} : std::string_view{"\x1b[48;5;"});
      out = put_number(out, *color.as_indexed());
      *out++ = 'm';
      return out;
    case ColorSpec::Kind::Rgb:
      return put_rgb(out, base == 3 ? std::string_view{"\x1b[38;2;"} : std::string_view{"\x1b[48;2;"}, *color.as_rgb());
  }
  return out;
}

}  // namespace

namespace detail {

// Returns the number of bytes written, 0 for a style with nothing set. Callers size `out` with
// MAX_ANSI_STYLE_START.
std::size_t ansi_style_start(const TextStyle& style, char* const out) noexcept {
  static constexpr std::pair<EffectFlags, std::string_view> effects[] = {
      {EffectFlags::BOLD, "\x1b[1m"},      {EffectFlags::DIMMED, "\x1b[2m"},        {EffectFlags::ITALIC, "\x1b[3m"},
      {EffectFlags::UNDERLINE, "\x1b[4m"}, {EffectFlags::BLINK, "\x1b[5m"},         {EffectFlags::INVERT, "\x1b[7m"},
      {EffectFlags::HIDDEN, "\x1b[8m"},    {EffectFlags::STRIKETHROUGH, "\x1b[9m"},
  };
  char* p = out;
  if (!style.effects.is_empty()) {
    for (const auto& [flag, seq] : effects) {
      if (style.effects.contains(flag)) p = put(p, seq);
    }
  }
  if (style.fg) p = put_color(p, *style.fg, 3);
  if (style.bg) p = put_color(p, *style.bg, 4);
  if (style.underline_color) {
    const ColorSpec& c = *style.underline_color;
    if (const auto rgb = c.as_rgb()) {
      p = put_rgb(p, "\x1b[58;2;", *rgb);
    } else {
      p = put(p, "\x1b[58;5;");
      // The underline colour has no short codes like 31 or 91, so a basic colour is written as the
      // palette entry of the same number.
      p = put_number(p, c.as_ansi() ? *c.as_ansi() : *c.as_indexed());
      *p++ = 'm';
    }
  }
  return static_cast<std::size_t>(p - out);
}

}  // namespace detail

void append_ansi(StyledStr view, std::string& out) {
  write_ansi(view, [&out](std::string_view piece) { out.append(piece); });
}

void append_ansi_visible(StyledStr view, std::string& out) {
  char start[detail::MAX_ANSI_STYLE_START];
  const std::string_view text = view.text();
  for (const StyledSpan span : view.spans()) {
    const std::string_view piece = text.substr(span.start, span.len);
    if (span.style.is_plain()) {
      unicode::append_visible_controls(out, piece);
      continue;
    }
    // The length argument is evaluated before append runs, so the buffer is already filled when
    // append reads it.
    out.append(start, detail::ansi_style_start(span.style, start));
    unicode::append_visible_controls(out, piece);
    out += "\x1b[0m";
  }
}

std::string to_ansi(StyledStr view) {
  std::string out;
  append_ansi(view, out);
  return out;
}

}  // namespace styled_text
