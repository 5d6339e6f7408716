#pragma once
// The human-readable, multi-line log output.

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "tracing/env_filter.hpp"
#include "tracing/subscriber.hpp"

namespace tracing {

struct FormatOptions {
  bool ansi = true;  // colours and bold/dim through ANSI escape sequences
};

// One entry, ending with a blank line:
//   2024-05-01T10:00:00.123456Z  WARN quendle::shell: error reading shell output
//       error: broken pipe
//     at lib/src/shell/transcript.cpp:120
//     in quendle::shell::read_output
//     in quendle::shell::from_inputs with options.io_timeout: 500ms
// Fields are indented below the message, then the source location, then the spans innermost first.
std::string format_event(const Event& event, SpanStack spans, std::chrono::system_clock::time_point time,
                         const FormatOptions& options);
// The time as 2024-05-01T10:00:00.123456Z (UTC).
std::string format_time(std::chrono::system_clock::time_point time);

// Colour for log output, by the NO_COLOR convention: off exactly when the value is set (non-null),
// non-empty and valid UTF-8.
bool ansi_for_no_color(const char* no_color_value);
// The same for the process's NO_COLOR variable.
bool ansi_from_env();

// Filters entries with an EnvFilter and writes each one whole, formatted as above.
class FmtSubscriber final : public Subscriber {
 public:
  using Writer = std::function<void(std::string_view)>;

  // Writes to `out` (standard error by default) and flushes after each entry.
  explicit FmtSubscriber(EnvFilter filter, FormatOptions options = {}, std::FILE* out = stderr);
  FmtSubscriber(EnvFilter filter, FormatOptions options, Writer writer);

  bool enabled(Level level, std::string_view target) const override;
  LevelFilter max_level() const override;
  void event(const Event& event, SpanStack spans) override;

 private:
  EnvFilter filter_;
  FormatOptions options_;
  Writer writer_;
  std::mutex mutex_;
};

}  // namespace tracing
