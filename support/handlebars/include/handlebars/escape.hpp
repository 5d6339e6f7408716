#pragma once

#include <string>
#include <string_view>

namespace handlebars {

// The default HTML escaping: & < > " ' ` = become "&amp;" "&lt;" "&gt;" "&quot;" "&#x27;" "&#x60;"
// "&#x3D;"; every other byte passes unchanged.
void append_escaped(std::string& out, std::string_view text);
std::string escape_html(std::string_view text);

// An escaping that a registry may use in place of the default (Registry::set_escape_fn): appends
// `text`, escaped, to `out`.
using EscapeFn = void (*)(std::string& out, std::string_view text);

}  // namespace handlebars
