#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tracing {

// Verbosity of a span or event; a larger value is more verbose.
enum class Level : std::uint8_t { Error = 1, Warn, Info, Debug, Trace };

// The most verbose level a filter lets through; Off lets nothing through.
enum class LevelFilter : std::uint8_t { Off = 0, Error, Warn, Info, Debug, Trace };

constexpr bool allows(LevelFilter filter, Level level) noexcept {
  return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(filter);
}

constexpr LevelFilter to_filter(Level level) noexcept { return static_cast<LevelFilter>(level); }

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level) noexcept;
// "off", "error", ..., "trace".
std::string_view filter_name(LevelFilter filter) noexcept;
// off|error|warn|info|debug|trace in any case; nullopt for anything else.
std::optional<LevelFilter> parse_level_filter(std::string_view text) noexcept;

std::string debug_form(Level level);
std::string debug_form(LevelFilter filter);

}  // namespace tracing
