// The process-wide subscriber, the test overrides in front of it, and the per-thread span stack.

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "internal.hpp"
#include "tracing/tracing.hpp"

namespace tracing {

namespace {

struct Override {
  Subscriber* subscriber;
  LevelFilter max_level;
};

// Never destroyed: threads may still log while static objects are torn down at exit.
struct State {
  std::atomic<Subscriber*> global{nullptr};
  LevelFilter global_max = LevelFilter::Off;
  std::atomic<int> override_count{0};
  // Held shared while an override is being called, exclusively to add or remove one, so a capture is
  // never called after it was removed.
  std::shared_mutex overrides_mutex;
  std::vector<Override> overrides;
  std::mutex install_mutex;
};

State& state() {
  static State* s = new State();
  return *s;
}

// Call with overrides_mutex held exclusively (or install_mutex when there are none).
void recompute_max_level(State& s) {
  auto max = static_cast<std::uint8_t>(s.global_max);
  for (const Override& o : s.overrides) {
    max = std::max(max, static_cast<std::uint8_t>(o.max_level));
  }
  detail::g_max_level.store(max, std::memory_order_relaxed);
}

std::vector<const SpanRecord*>& span_stack() {
  thread_local std::vector<const SpanRecord*> stack;
  return stack;
}

template <class F>
void with_active(F&& f) {
  State& s = state();
  if (s.override_count.load(std::memory_order_acquire) > 0) {
    std::shared_lock lock(s.overrides_mutex);
    if (!s.overrides.empty()) {
      f(*s.overrides.back().subscriber);
      return;
    }
  }
  if (Subscriber* g = s.global.load(std::memory_order_acquire)) {
    f(*g);
  }
}

}  // namespace

bool set_global_subscriber(std::unique_ptr<Subscriber> subscriber) {
  if (!subscriber) {
    return false;
  }
  State& s = state();
  std::scoped_lock lock(s.install_mutex, s.overrides_mutex);
  if (s.global.load(std::memory_order_relaxed) != nullptr) {
    return false;
  }
  s.global_max = subscriber->max_level();
  s.global.store(subscriber.release(), std::memory_order_release);
  recompute_max_level(s);
  return true;
}

namespace detail {

void add_override(Subscriber* sub) {
  State& s = state();
  std::unique_lock lock(s.overrides_mutex);
  s.overrides.push_back(Override{sub, sub->max_level()});
  s.override_count.fetch_add(1, std::memory_order_release);
  recompute_max_level(s);
}

void remove_override(Subscriber* sub) {
  State& s = state();
  std::unique_lock lock(s.overrides_mutex);
  auto it =
      std::find_if(s.overrides.rbegin(), s.overrides.rend(), [sub](const Override& o) { return o.subscriber == sub; });
  if (it != s.overrides.rend()) {
    s.overrides.erase(std::next(it).base());
    s.override_count.fetch_sub(1, std::memory_order_release);
  }
  recompute_max_level(s);
}

bool enabled_slow(Level level, std::string_view target) {
  bool result = false;
  with_active([&](Subscriber& sub) { result = sub.enabled(level, target); });
  return result;
}

// The caller's enabled check may have consulted a capture that ended since (while the fields were
// rendered, or on another thread), so the subscriber that receives the entry checks it again.
void dispatch(const Event& event) {
  const auto& stack = span_stack();
  with_active([&](Subscriber& sub) {
    if (sub.enabled(event.level, event.target)) {
      sub.event(event, SpanStack(stack));
    }
  });
}

}  // namespace detail

void emit(Level level, std::string_view target, std::string_view message, std::span<const Field> fields,
          std::source_location location) {
  if (enabled(level, target)) {
    detail::dispatch(Event{level, target, message, fields, location});
  }
}

// Checked again for the same reason as in dispatch: a span no subscriber wants must not enclose events.
void Span::open(SpanRecord record) {
  auto& stack = span_stack();
  with_active([&](Subscriber& sub) {
    if (sub.enabled(record.level, record.target)) {
      record_.emplace(std::move(record));
      sub.span_opened(*record_, SpanStack(stack));
    }
  });
  if (record_) {
    stack.push_back(&*record_);
  }
}

Span::~Span() {
  if (!record_) {
    return;
  }
  // Guards end in reverse order of their creation; search anyway so a misuse cannot leave a dangling entry.
  auto& stack = span_stack();
  const SpanRecord* self = &*record_;
  auto it = std::find(stack.rbegin(), stack.rend(), self);
  if (it != stack.rend()) {
    stack.erase(std::next(it).base());
  }
}

}  // namespace tracing
