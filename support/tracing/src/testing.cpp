/*
 * Records events and spans in memory so that tests can inspect them. A Capture owns a Sink and
 * registers it in front of the global subscriber for its own lifetime; while it is the latest one,
 * the sink's filter decides what is recorded. Records are copied into owned strings on arrival and
 * the accessors return copies, so results stay valid after clear() or the end of the capture. One
 * mutex guards both lists, which lets threads log while a test reads.
 */
#include "tracing/testing.hpp"

#include <algorithm>
#include <mutex>

#include "internal.hpp"
#include "tracing/env_filter.hpp"
#include "tracing/subscriber.hpp"

namespace tracing::testing {

namespace {

CapturedFields copy_fields(std::span<const Field> fields) {
  CapturedFields out;
  out.reserve(fields.size());
  for (const Field& f : fields) {
    out.emplace_back(std::string(f.name), f.value);
  }
  return out;
}

// With duplicate names the first field wins.
std::optional<std::string> find_field(const CapturedFields& fields, std::string_view name) {
  auto it = std::ranges::find(fields, name, [](const auto& f) { return std::string_view(f.first); });
  if (it == fields.end()) {
    return std::nullopt;
  }
  return it->second;
}

}  // namespace

std::optional<std::string> CapturedSpan::field(std::string_view name) const { return find_field(fields, name); }
std::optional<std::string> CapturedEvent::field(std::string_view name) const { return find_field(fields, name); }

// The filter is set at construction and read without the lock; the mutex protects just the two
// vectors.
class Capture::Sink final : public Subscriber {
 public:
  explicit Sink(std::string_view filter) : filter_(EnvFilter::parse(filter)) {}

  bool enabled(Level level, std::string_view target) const override { return filter_.enabled(level, target); }
  LevelFilter max_level() const override { return filter_.max_level(); }

  void span_opened(const SpanRecord& span, SpanStack) override {
    // Copying before locking keeps the string allocations out of the critical section.
    CapturedSpan captured{span.level, std::string(span.target), std::string(span.name), copy_fields(span.fields)};
    std::lock_guard lock(mutex_);
    spans_.push_back(std::move(captured));
  }

  void event(const Event& event, SpanStack spans) override {
    CapturedEvent captured{
        event.level, std::string(event.target),  std::string(event.message), copy_fields(event.fields), {},
        {},          event.location.file_name(), event.location.line()};
    // Names and fields are pushed in step, so spans[i] and span_fields[i] describe the same span.
    for (const SpanRecord* span : spans) {
      captured.spans.emplace_back(span->name);
      captured.span_fields.push_back(copy_fields(span->fields));
    }
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(captured));
  }

  std::vector<CapturedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<CapturedSpan> spans() const {
    std::lock_guard lock(mutex_);
    return spans_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    spans_.clear();
  }

 private:
  EnvFilter filter_;
  mutable std::mutex mutex_;
  std::vector<CapturedEvent> events_;
  std::vector<CapturedSpan> spans_;
};

// Registration comes last, once the sink is complete, as other threads may call it right away.
Capture::Capture(std::string_view filter) : sink_(std::make_shared<Sink>(filter)) { detail::add_override(sink_.get()); }

// The destructor body runs before sink_ is released, so the raw pointer is unregistered while the
// sink still exists.
Capture::~Capture() { detail::remove_override(sink_.get()); }

std::vector<CapturedEvent> Capture::events() const { return sink_->events(); }
std::vector<CapturedSpan> Capture::spans() const { return sink_->spans(); }
void Capture::clear() { sink_->clear(); }

}  // namespace tracing::testing
