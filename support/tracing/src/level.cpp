/*
 * Converts levels and level filters to text and parses filter names back. Parsing compares the
 * input with what filter_name returns, so the accepted spellings are the printed ones in any
 * letter case.
 */
#include "tracing/level.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace tracing {

std::string_view level_name(Level level) noexcept {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  // Reached just for a value outside the enumerators, such as one made by a cast.
  return "?";
}

std::string_view filter_name(LevelFilter filter) noexcept {
  switch (filter) {
    case LevelFilter::Off: return "off";
    case LevelFilter::Error: return "error";
    case LevelFilter::Warn: return "warn";
    case LevelFilter::Info: return "info";
    case LevelFilter::Debug: return "debug";
    case LevelFilter::Trace: return "trace";
  }
  return "?";
}

// The whole text must match: "WARN" gives Warn, while "warning", " warn" and an empty text give
// nothing, so callers trim first.
std::optional<LevelFilter> parse_level_filter(std::string_view text) noexcept {
  // A filter missing from this list would not parse, even if filter_name knew it.
  static constexpr std::array all{LevelFilter::Off,  LevelFilter::Error, LevelFilter::Warn,
                                  LevelFilter::Info, LevelFilter::Debug, LevelFilter::Trace};
  for (LevelFilter f : all) {
    const std::string_view name = filter_name(f);
    // The names are already lower case, so just the input is folded. The cast matters because
    // std::tolower is undefined for most negative values.
    if (std::ranges::equal(text, name, [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
        })) {
      return f;
    }
  }
  return std::nullopt;
}

std::string debug_form(Level level) {
  switch (level) {
    case Level::Error: return "Error";
    case Level::Warn: return "Warn";
    case Level::Info: return "Info";
    case Level::Debug: return "Debug";
    case Level::Trace: return "Trace";
  }
  return "?";
}

std::string debug_form(LevelFilter filter) {
  switch (filter) {
    case LevelFilter::Off: return "Off";
    case LevelFilter::Error: return "Error";
    case LevelFilter::Warn: return "Warn";
    case LevelFilter::Info: return "Info";
    case LevelFilter::Debug: return "Debug";
    case LevelFilter::Trace: return "Trace";
  }
  return "?";
}

}  // namespace tracing
