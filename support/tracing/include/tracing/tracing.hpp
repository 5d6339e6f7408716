#pragma once
// Structured logging: spans with fields on a per-thread stack, levelled events with named fields, one
// process-wide subscriber. Field values are rendered only when the entry is enabled.
//
//   TRACING_SPAN(span, tracing::Level::Info, "quendle::shell", "from_inputs", tracing::debug("options", opts));
//   TRACING_WARN("quendle::shell", "error reading shell output", tracing::display("error", e));
//
// Targets and names are string literals. This is all that code which logs needs; the program's set-up
// adds the filter (tracing/env_filter.hpp) and the formatting subscriber (tracing/fmt_subscriber.hpp),
// tests the capture of entries (tracing/testing.hpp).

#include <array>
#include <concepts>
#include <filesystem>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/core.h>
#include <fmt/format.h>

#include <debug_text/debug_string.hpp>

#include "tracing/level.hpp"
#include "tracing/record.hpp"
#include "tracing/subscriber.hpp"

namespace tracing {

namespace detail {

template <class T>
concept HasMessage = requires(const T& v) {
  { v.message() } -> std::convertible_to<std::string>;
};

template <class T>
std::string display_string(const T& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, std::filesystem::path>) {
    return v.string();
  } else if constexpr (fmt::is_formattable<U>::value) {
    return fmt::format("{}", v);
  } else if constexpr (HasMessage<U>) {
    return std::string(v.message());
  } else {
    static_assert(HasMessage<U>, "display needs a type fmt can format or one with message()");
  }
}

}  // namespace detail

// The value as fmt "{}" (for paths: the plain path; for error types without a formatter: message()).
template <class T>
Field display(std::string_view name, const T& v) {
  return Field{name, detail::display_string(v)};
}

// The value's debug form (debug_text::debug_string).
template <class T>
Field debug(std::string_view name, const T& v) {
  return Field{name, debug_text::debug_string(v)};
}

// Records an event when its level and target are enabled. For libraries that log through their own
// facade (a template engine's log helper, say): forward each record here. The target need not be a
// literal.
void emit(Level level, std::string_view target, std::string_view message, std::span<const Field> fields = {},
          std::source_location location = std::source_location::current());

// A scope guard for a span: while it lives, the span encloses every event of its thread. A disabled span
// records nothing and costs only the enabled check.
class Span {
 public:
  template <class MakeFields>
  requires std::invocable<MakeFields&> Span(Level level, std::string_view target, std::string_view name,
                                            MakeFields&& make_fields,
                                            std::source_location location = std::source_location::current()) {
    if (tracing::enabled(level, target)) {
      open(SpanRecord{level, target, name, make_fields(), location});
    }
  }
  Span(Level level, std::string_view target, std::string_view name,
       std::source_location location = std::source_location::current()) {
    if (tracing::enabled(level, target)) {
      open(SpanRecord{level, target, name, {}, location});
    }
  }
  ~Span();
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;

  bool is_enabled() const noexcept { return record_.has_value(); }

 private:
  void open(SpanRecord record);
  std::optional<SpanRecord> record_;
};

namespace detail {

template <class... Fs>
std::vector<Field> field_vector(Fs&&... fields) {
  std::vector<Field> out;
  out.reserve(sizeof...(fields));
  (out.push_back(std::forward<Fs>(fields)), ...);
  return out;
}

template <class... Fs>
void emit_fields(Level level, std::string_view target, std::string_view message, std::source_location location,
                 Fs&&... fields) {
  const std::array<Field, sizeof...(Fs)> all{Field(std::forward<Fs>(fields))...};
  dispatch(Event{level, target, message, std::span<const Field>(all), location});
}

}  // namespace detail

}  // namespace tracing

// An event; message and field arguments are evaluated only when it is enabled.
#define TRACING_EVENT(level, target, message, ...)                                                  \
  do {                                                                                              \
    const ::tracing::Level tracing_event_level_ = (level);                                          \
    const ::std::string_view tracing_event_target_ = (target);                                      \
    if (::tracing::enabled(tracing_event_level_, tracing_event_target_)) {                          \
      ::tracing::detail::emit_fields(tracing_event_level_, tracing_event_target_, (message),        \
                                     ::std::source_location::current() __VA_OPT__(, ) __VA_ARGS__); \
    }                                                                                               \
  } while (false)

#define TRACING_ERROR(target, message, ...) \
  TRACING_EVENT(::tracing::Level::Error, target, message __VA_OPT__(, ) __VA_ARGS__)
#define TRACING_WARN(target, message, ...) \
  TRACING_EVENT(::tracing::Level::Warn, target, message __VA_OPT__(, ) __VA_ARGS__)
#define TRACING_INFO(target, message, ...) \
  TRACING_EVENT(::tracing::Level::Info, target, message __VA_OPT__(, ) __VA_ARGS__)
#define TRACING_DEBUG(target, message, ...) \
  TRACING_EVENT(::tracing::Level::Debug, target, message __VA_OPT__(, ) __VA_ARGS__)
#define TRACING_TRACE(target, message, ...) \
  TRACING_EVENT(::tracing::Level::Trace, target, message __VA_OPT__(, ) __VA_ARGS__)

// A span guard named VAR, alive to the end of the enclosing block; fields are evaluated only when the
// span is enabled.
#define TRACING_SPAN(VAR, level, target, name, ...)                                                              \
  ::tracing::Span VAR((level), (target), (name), [&]() { return ::tracing::detail::field_vector(__VA_ARGS__); }, \
                      ::std::source_location::current())
