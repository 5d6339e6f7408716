#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "tracing/subscriber.hpp"

namespace tracing::detail {

// Puts `s` in front of the global subscriber until remove_override(s); the last one added wins.
void add_override(Subscriber* s);
void remove_override(Subscriber* s);

// Decodes one UTF-8 sequence at text[i], advancing i past it; nullopt (i unchanged) for an invalid one.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& i) noexcept;
bool is_valid_utf8(std::string_view text) noexcept;

}  // namespace tracing::detail
