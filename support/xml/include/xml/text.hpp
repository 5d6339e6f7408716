#pragma once
// Turning the raw bytes the reader hands out into text: UTF-8 checks and the resolution of references.
// The reader itself never does either.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "xml/error.hpp"
#include "xml/range.hpp"

namespace xml {

// `bytes` when they are UTF-8, else an Encoding error at the offset of the first bad byte; `position` is
// the offset of bytes[0] in the input.
std::expected<std::string_view, Error> decode_utf8(std::string_view bytes, std::uint64_t position);

// The text of one of the five predefined entities ("lt", "gt", "amp", "apos", "quot"), or nothing.
std::optional<std::string_view> predefined_entity(std::string_view name) noexcept;

// The character of a character reference's name: "#x" and hexadecimal digits of either case, or "#" and
// decimal digits. A sign, an empty or malformed number, 0, a surrogate or a value above U+10FFFF is an
// Escape error located at range.start.
std::expected<char32_t, Error> resolve_char_ref(std::string_view name, const Range& range);

// The text that the general reference `&name;` found at `range` stands for: its character (UTF-8) for a
// name beginning with "#", else a predefined entity's text. Fails with an Encoding error when the name is
// not UTF-8, an Escape error for a bad character reference or an entity that is not predefined (its
// message names the entity and the range).
std::expected<std::string, Error> resolve_reference(std::string_view name, const Range& range);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t c);

}  // namespace xml
