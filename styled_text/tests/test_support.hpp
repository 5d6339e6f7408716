#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "styled_text/builder.hpp"
#include "styled_text/styled_string.hpp"

namespace styled_text::testing {

inline TextStyle fg(ColorSpec color) { return TextStyle{.fg = color}; }
inline TextStyle red() { return fg(ColorSpec::ansi(1)); }
inline TextStyle blue() { return fg(ColorSpec::ansi(4)); }
inline TextStyle bold() { return TextStyle{.effects = EffectFlags::BOLD}; }

// A styled string from (text, style) runs, built the ordinary way.
inline StyledString styled(std::initializer_list<std::pair<std::string_view, TextStyle>> runs) {
    StyledStringBuilder builder;
    for (const auto& [text, style] : runs) {
        builder.set_style(style);
        (void)builder.push_text(text);
    }
    return std::move(builder).build();
}

// The style of every byte of a view, for comparing styled text without caring how it is cut into spans.
inline std::vector<TextStyle> byte_styles(StyledStr view) {
    std::vector<TextStyle> out;
    for (const StyledSpan span : view.spans()) out.insert(out.end(), span.len, span.style);
    return out;
}

}  // namespace styled_text::testing
