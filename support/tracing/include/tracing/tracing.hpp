// TEMPORARY STUB until the tracing library lands on main.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <fmt/format.h>
#include <type_traits>
namespace tracing {
enum class Level : std::uint8_t { Error = 1, Warn, Info, Debug, Trace };
struct Field { std::string_view name; std::string value; };
template <class T> Field display(std::string_view name, const T& v) { return {name, fmt::format("{}", v)}; }
inline std::string quote_(std::string_view s) { std::string o = "\""; for (char c : s) { if (c == '"' || c == '\\') { o += '\\'; o += c; } else if (c == '\n') o += "\\n"; else if (c == '\r') o += "\\r"; else if (c == '\t') o += "\\t"; else if ((unsigned char)c < 0x20 || c == 0x7f) o += fmt::format("\\u{{{:x}}}", (unsigned)(unsigned char)c); else o += c; } return o + "\""; }
template <class T> std::string debug_string(const T& v) {
  if constexpr (requires { debug_form(v); }) return debug_form(v);
  else if constexpr (std::is_convertible_v<const T&, std::string_view>) return quote_(v);
  else if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
  else if constexpr (requires { v.has_value(); *v; }) return v ? "Some(" + debug_string(*v) + ")" : std::string("None");
  else if constexpr (requires { v.begin(); v.end(); }) { std::string o = "["; bool first = true; for (auto& x : v) { if (!first) o += ", "; first = false; o += debug_string(x); } return o + "]"; }
  else return fmt::format("{}", v); }
template <class T> Field debug(std::string_view name, const T& v) { return {name, debug_string(v)}; }
inline bool enabled(Level, std::string_view) { return false; }
struct SpanGuard { ~SpanGuard() {} };
namespace testing {
struct CapturedEvent { Level level; std::string target; std::string message; std::vector<std::pair<std::string, std::string>> fields; std::vector<std::string> spans;
  std::optional<std::string> field(std::string_view n) const { for (auto& f : fields) if (f.first == n) return f.second; return std::nullopt; } };
struct Capture { explicit Capture(std::string_view) {} std::vector<CapturedEvent> events() const { return {}; } };
}
}
#define TRACING_EVENT(level, target, message, ...) do { if (false) { (void)(level); } } while (0)
#define TRACING_ERROR(target, message, ...) TRACING_EVENT(tracing::Level::Error, target, message)
#define TRACING_WARN(target, message, ...) TRACING_EVENT(tracing::Level::Warn, target, message)
#define TRACING_INFO(target, message, ...) TRACING_EVENT(tracing::Level::Info, target, message)
#define TRACING_DEBUG(target, message, ...) TRACING_EVENT(tracing::Level::Debug, target, message)
#define TRACING_TRACE(target, message, ...) TRACING_EVENT(tracing::Level::Trace, target, message)
#define TRACING_SPAN(var, level, target, name, ...) ::tracing::SpanGuard var; (void)var
