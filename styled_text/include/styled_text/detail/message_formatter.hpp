#pragma once

#include <string_view>

#include <fmt/format.h>

namespace styled_text::detail {

// fmt shows an error by its fixed message.
struct MessageFormatter : fmt::formatter<std::string_view> {
  template <class Error>
  auto format(const Error& error, fmt::format_context& ctx) const -> decltype(ctx.out()) {
    return fmt::formatter<std::string_view>::format(error.message(), ctx);
  }
};

}  // namespace styled_text::detail
