#pragma once

// The escaping of text written into SVG images through `{{...}}`.

#include <string>
#include <string_view>

namespace quendle::svg {

/// The engine's HTML escaping (& < > " ' ` = as references), and besides what XML 1.0 forbids in
/// a document even as a character reference: each C0 control character other than tab, line feed
/// and carriage return becomes a character reference to its control picture (U+2400 plus its code,
/// so BEL is "&#x2407;"; a picture character in the text stays itself, so the reader tells the two
/// apart), and the noncharacters U+FFFE and U+FFFF become U+FFFD. Other bytes pass unchanged.
void append_svg_escaped(std::string& out, std::string_view text);

}  // namespace quendle::svg
