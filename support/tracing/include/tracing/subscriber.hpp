#pragma once
// The process-wide receiver of spans and events.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "tracing/level.hpp"
#include "tracing/record.hpp"

namespace tracing {

// Receives entries from every thread at once, so implementations synchronise their own state.
class Subscriber {
 public:
  virtual ~Subscriber() = default;
  // Whether entries of this level and target are wanted. Called for each span and event.
  virtual bool enabled(Level level, std::string_view target) const = 0;
  // The most verbose level `enabled` can ever accept; it feeds the cheap check that runs first.
  // Must not change after the subscriber was installed.
  virtual LevelFilter max_level() const = 0;
  // A span opened (and passed `enabled`); `spans` are the spans around it.
  virtual void span_opened(const SpanRecord& span, SpanStack spans) {
    static_cast<void>(span);
    static_cast<void>(spans);
  }
  virtual void event(const Event& event, SpanStack spans) = 0;
};

// Installs the process-wide subscriber, which then lives until the process ends. Returns false, and
// drops `subscriber`, when one was installed before.
[[nodiscard]] bool set_global_subscriber(std::unique_ptr<Subscriber> subscriber);

namespace detail {
// The most verbose level any active subscriber accepts (0 when none is installed).
inline std::atomic<std::uint8_t> g_max_level{0};
bool enabled_slow(Level level, std::string_view target);
// Hands an event to the active subscriber; the caller has checked `enabled`.
void dispatch(const Event& event);
}  // namespace detail

// Whether an entry of this level and target would be recorded. Cheap when the level is off everywhere.
inline bool enabled(Level level, std::string_view target) {
  if (static_cast<std::uint8_t>(level) > detail::g_max_level.load(std::memory_order_relaxed)) {
    return false;
  }
  return detail::enabled_slow(level, target);
}

}  // namespace tracing
