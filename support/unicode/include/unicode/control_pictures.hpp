#pragma once
// Control characters shown as visible characters where they would act instead of showing: on a
// terminal, and in images.

#include <string>
#include <string_view>

namespace unicode {

// Whether `c` has a character of the Control Pictures block: the C0 controls (U+0000 to U+001F) and
// DEL (U+007F).
constexpr bool has_control_picture(char32_t c) noexcept { return c < 0x20 || c == 0x7F; }

// That character: U+2400 plus the code for a C0 control (BEL, U+0007, is U+2407) and U+2421 for DEL.
// Only for characters with `has_control_picture`.
constexpr char32_t control_picture(char32_t c) noexcept { return c == 0x7F ? U'\u2421' : U'\u2400' + c; }

// Appends `text` with every control character that a terminal acts on shown visibly: C0 controls other
// than tab and line feed, and DEL, as their control pictures; C1 controls (U+0080 to U+009F) as U+FFFD,
// since the block has no pictures for them. Tab and line feed stay, as layout. Everything else, bytes
// that are not UTF-8 included, is copied unchanged.
void append_visible_controls(std::string& out, std::string_view text);
std::string visible_controls(std::string_view text);

}  // namespace unicode
