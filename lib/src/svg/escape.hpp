#pragma once

// The escaping of text written into SVG images through `{{...}}`.

#include <string>
#include <string_view>

namespace quendle::svg {

/// The engine's HTML escaping (& < > " ' ` = as references), and besides what XML 1.0 forbids in
/// a document even as a character reference: each C0 control character other than tab, line feed
/// and carriage return becomes its control picture (U+2400 plus its code, so BEL is U+2407), and
/// the noncharacters U+FFFE and U+FFFF become U+FFFD. Other bytes pass unchanged.
void append_svg_escaped(std::string& out, std::string_view text);

}  // namespace quendle::svg
