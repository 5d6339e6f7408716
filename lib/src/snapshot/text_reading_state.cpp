#include "quendle/snapshot/text_reading_state.hpp"

#include <algorithm>
#include <cstring>

#include <styled_text/hex_color.hpp>
#include <debug_text/debug_struct.hpp>
#include <unicode/properties.hpp>
#include <xml/text.hpp>

#include "svg/data/style_vocabulary.hpp"

namespace quendle::test {
namespace {

using styled_text::ColorSpec;
using styled_text::EffectFlags;
using styled_text::TextStyle;

bool is_style_element(std::string_view name) { return name == "span" || name == "tspan" || name == "text"; }

// The bytes before the first blank of a class value (short: a plain loop beats a library call).
std::string_view first_token(std::string_view class_value) {
  std::size_t n = 0;
  while (n < class_value.size() && class_value[n] != ' ') ++n;
  return class_value.substr(0, n);
}

bool is_ascii(std::string_view text) {
  unsigned char any = 0;
  for (const char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// Checks UTF-8 (ASCII, the common case, needs no decoding).
std::expected<std::string_view, xml::Error> decode(std::string_view bytes, std::uint64_t position) {
  if (is_ascii(bytes)) return bytes;
  return xml::decode_utf8(bytes, position);
}

// Trimmed of white space at both ends; Unicode white space is looked for only where the ends are not
// ASCII.
std::string_view trim(std::string_view text) {
  const auto ascii_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  if (!text.empty() &&
      (static_cast<unsigned char>(text.front()) >= 0x80 || static_cast<unsigned char>(text.back()) >= 0x80)) {
    return unicode::trim_white_space(text);
  }
  return text;
}

// Style classes are separated by any ASCII white space.
constexpr bool is_class_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The style that a class value's tokens say (the images' vocabulary reads each).
void apply_classes(std::string_view class_value, TextStyle& style) {
  std::size_t i = 0;
  while (i < class_value.size()) {
    while (i < class_value.size() && is_class_separator(class_value[i])) ++i;
    std::size_t end = i;
    while (end < class_value.size() && !is_class_separator(class_value[end])) ++end;
    if (end > i) svg::vocabulary::read_class(class_value.substr(i, end - i), style);
    i = end;
  }
}

// Colour declarations of a `style` value; other properties and values that are no hexadecimal colour
// are passed over.
std::expected<void, ParseError> apply_style_attribute(const xml::Attribute& attribute, TextStyle& style) {
  const std::string_view value = attribute.value;
  std::size_t begin = 0;
  while (begin <= value.size()) {
    std::size_t end = value.find(';', begin);
    if (end == std::string_view::npos) end = value.size();
    const std::string_view piece = value.substr(begin, end - begin);
    const std::size_t colon = piece.find(':');
    if (!piece.empty() && colon != std::string_view::npos) {
      const std::uint64_t at = attribute.value_position + begin;
      const auto property = decode(piece.substr(0, colon), at);
      if (!property) return std::unexpected(ParseError::xml(property.error()));
      const auto text = decode(piece.substr(colon + 1), at + colon + 1);
      if (!text) return std::unexpected(ParseError::xml(text.error()));
      using svg::vocabulary::ColorProperty;
      const ColorProperty side = svg::vocabulary::color_property(trim(*property));
      const bool foreground = side == ColorProperty::Foreground;
      if (side != ColorProperty::Other) {
        if (const auto rgb = styled_text::parse_hex_color(trim(*text))) {
          (foreground ? style.fg : style.bg) = ColorSpec::rgb(*rgb);
        }
      }
    }
    begin = end + 1;
  }
  return {};
}

// The `class` value and the `style` attribute of a tag, every attribute read (and checked) once.
struct TagStyleAttributes {
  std::string_view class_value;
  std::optional<xml::Attribute> style;
};

std::expected<TagStyleAttributes, ParseError> style_attributes(const xml::Event& tag) {
  TagStyleAttributes out;
  auto attributes = tag.attributes();
  for (;;) {
    auto a = attributes.next();
    if (!a) return std::unexpected(ParseError::xml(std::move(a.error())));
    if (!*a) return out;
    if ((*a)->name == "class") {
      out.class_value = (*a)->value;
    } else if ((*a)->name == "style") {
      out.style = **a;
    }
  }
}

std::expected<TextStyle, ParseError> style_of(const TagStyleAttributes& attributes) {
  TextStyle style;
  apply_classes(attributes.class_value, style);
  if (attributes.style) {
    if (auto applied = apply_style_attribute(*attributes.style, style); !applied) {
      return std::unexpected(std::move(applied.error()));
    }
  }
  // The templates write an inverted run with its colours exchanged.
  if (style.effects.contains(EffectFlags::INVERT)) std::swap(style.fg, style.bg);
  return style;
}

// Appends decoded text in `style` unless it holds ESC. The builder takes a style only here, when text
// comes, so that styles ending before any text cost nothing.
std::expected<void, ParseError> push(styled_text::StyledStringBuilder& builder, const TextStyle& style,
                                     std::string_view text) {
  if (!(builder.current_style() == style)) builder.set_style(style);
  if (!builder.push_text(text)) return std::unexpected(ParseError::unexpected_escape_char());
  return {};
}

// The text of a character reference with an ASCII name. The images write a C0 control character
// (other than tab, line feed and carriage return, which stand as they are) as a reference to its
// control picture, U+2400 plus its code: such a reference is turned back. A picture character written
// as itself is a character of the text and stays one.
std::expected<std::string, ParseError> char_ref_text(std::string_view name, const xml::Range& position) {
  const auto c = xml::resolve_char_ref(name, position);
  if (!c) return std::unexpected(ParseError::xml(c.error()));
  char32_t value = *c;
  const bool picture = value >= 0x2400 && value <= 0x241F && value != 0x2409 && value != 0x240A && value != 0x240D;
  if (picture) value -= 0x2400;
  std::string text;
  xml::append_utf8(text, value);
  return text;
}

struct TextTraits {
  bool non_ascii = false;
  bool carriage_return = false;
};

// Eight bytes a step: the high bits, and whether a byte equals "\r" (a zero byte after XOR).
TextTraits traits_of(std::string_view text) {
  constexpr std::uint64_t ONES = 0x0101010101010101ULL;
  constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;
  std::uint64_t high = 0;
  std::uint64_t cr = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    high |= w;
    const std::uint64_t x = w ^ (ONES * '\r');
    cr |= (x - ONES) & ~x & HIGHS;
  }
  bool has_cr = cr != 0;
  for (; i < text.size(); ++i) {
    high |= static_cast<unsigned char>(text[i]);
    has_cr |= text[i] == '\r';
  }
  return {(high & HIGHS) != 0, has_cr};
}

}  // namespace

namespace detail {

std::size_t TagMeanings::slot(std::string_view content) noexcept {
  // The length and the first and last eight bytes: tags of one block differ there, and a clash only
  // costs a reading of the attributes.
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  const std::size_t n = std::min<std::size_t>(content.size(), 8);
  std::memcpy(&head, content.data(), n);
  std::memcpy(&tail, content.data() + content.size() - n, n);
  std::uint64_t h = (head * 0x9E3779B97F4A7C15ULL) ^ (tail * 0xC2B2AE3D27D4EB4FULL) ^ content.size();
  h ^= h >> 29;
  return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ULL >> 58) % std::tuple_size_v<decltype(entries_)>;
}

const TagMeaning* TagMeanings::find(std::string_view content) const noexcept {
  const Entry& e = entries_[slot(content)];
  return e.used && e.content == content ? &e.meaning : nullptr;
}

void TagMeanings::remember(std::string_view content, const TagMeaning& meaning) {
  Entry& e = entries_[slot(content)];
  e.content.assign(content);
  e.meaning = meaning;
  e.used = true;
}

}  // namespace detail

std::string debug_form(HardBreakState state) {
  switch (state) {
    case HardBreakState::InHardBreak: return "InHardBreak";
    case HardBreakState::AfterHardBreak: return "AfterHardBreak";
    case HardBreakState::Normal: return "Normal";
  }
  return {};
}

std::string debug_form(const TextReadingState& state) {
  return debug_text::DebugStruct("TextReadingState")
      .text_field("builder", styled_text::debug_form(state.builder))
      .finish_non_exhaustive();
}

std::expected<TextStyle, ParseError> TextReadingState::parse_style(const xml::Event& tag) {
  const auto attributes = style_attributes(tag);
  if (!attributes) return std::unexpected(attributes.error());
  return style_of(*attributes);
}

std::expected<std::optional<styled_text::StyledString>, ParseError> TextReadingState::process(
    const xml::Event& event, const xml::Range& position) {
  using xml::EventKind;
  const EventKind kind = event.kind();
  const bool after_hard_break = hard_break == HardBreakState::AfterHardBreak;
  if (after_hard_break && (kind == EventKind::Start || kind == EventKind::Text || kind == EventKind::GeneralRef)) {
    hard_break = HardBreakState::Normal;
  }
  switch (kind) {
    case EventKind::Start: {
      ++depth;
      if (hard_break == HardBreakState::InHardBreak) return std::unexpected(ParseError::invalid_hard_break());
      if (line_numbers_depth) return std::nullopt;
      if (!tag_meanings) tag_meanings = std::make_shared<detail::TagMeanings>();
      const std::string_view content = event.content();
      const detail::TagMeaning* meaning = tag_meanings->find(content);
      detail::TagMeaning read;
      if (!meaning) {
        const auto attributes = style_attributes(event);
        if (!attributes) return std::unexpected(attributes.error());
        const std::string_view token = first_token(attributes->class_value);
        if (token == svg::vocabulary::HARD_BREAK) {
          read.kind = detail::TagMeaning::Kind::HardBreak;
        } else if (token == svg::vocabulary::LINE_NUMBERS) {
          read.kind = detail::TagMeaning::Kind::LineNumbers;
        } else if (is_style_element(event.name())) {
          auto style = style_of(*attributes);
          if (!style) return std::unexpected(std::move(style.error()));
          // A style-less element keeps the style around it.
          if (!style->is_plain()) read = {detail::TagMeaning::Kind::Style, *style};
        }
        tag_meanings->remember(content, read);
        meaning = &read;
      }
      switch (meaning->kind) {
        case detail::TagMeaning::Kind::HardBreak: hard_break = HardBreakState::InHardBreak; break;
        case detail::TagMeaning::Kind::LineNumbers: line_numbers_depth = depth; break;
        // A styled element replaces the style around it whole.
        case detail::TagMeaning::Kind::Style: next_style = meaning->style; break;
        case detail::TagMeaning::Kind::Nothing: break;
      }
      return std::nullopt;
    }
    case EventKind::End: {
      --depth;
      if (hard_break == HardBreakState::InHardBreak) {
        hard_break = HardBreakState::AfterHardBreak;
        return std::nullopt;
      }
      if (line_numbers_depth) {
        if (depth < *line_numbers_depth) line_numbers_depth.reset();
        return std::nullopt;
      }
      if (is_style_element(event.name()) || depth == 0) next_style = TextStyle{};
      if (depth != 0) return std::nullopt;
      styled_text::StyledString text = std::move(builder).build();
      builder = styled_text::StyledStringBuilder();
      if (text.text().ends_with('\n')) text.pop_char();
      return text;
    }
    case EventKind::Text: {
      if (hard_break == HardBreakState::InHardBreak || line_numbers_depth) return std::nullopt;
      std::string_view text = event.content();
      // One look at the bytes for the rare ones that need work: other than ASCII (to be checked as
      // UTF-8), and carriage returns.
      const TextTraits traits = traits_of(text);
      if (traits.non_ascii) {
        const auto decoded = xml::decode_utf8(text, position.start);
        if (!decoded) return std::unexpected(ParseError::xml(decoded.error()));
      }
      const bool has_cr = traits.carriage_return;
      std::string folded;
      if (has_cr && text.find("\r\n") != std::string_view::npos) {
        folded.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
          if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
          folded += text[i];
        }
        text = folded;
      }
      // The line the template wrapped joins the next piece of text again.
      if (after_hard_break && text.starts_with('\n')) text.remove_prefix(1);
      if (auto pushed = push(builder, next_style, text); !pushed) return std::unexpected(pushed.error());
      return std::nullopt;
    }
    case EventKind::GeneralRef: {
      if (hard_break == HardBreakState::InHardBreak || line_numbers_depth) return std::nullopt;
      const std::string_view name = event.name();
      std::expected<void, ParseError> pushed;
      if (const auto entity = xml::predefined_entity(name)) {
        pushed = push(builder, next_style, *entity);
      } else if (name.starts_with('#') && is_ascii(name)) {
        const auto text = char_ref_text(name, position);
        if (!text) return std::unexpected(text.error());
        pushed = push(builder, next_style, *text);
      } else {
        // Names that are not ASCII: checked as UTF-8 first, then refused.
        const auto resolved = xml::resolve_reference(name, position);
        if (!resolved) return std::unexpected(ParseError::xml(resolved.error()));
        pushed = push(builder, next_style, *resolved);
      }
      if (!pushed) return std::unexpected(pushed.error());
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

}  // namespace quendle::test
