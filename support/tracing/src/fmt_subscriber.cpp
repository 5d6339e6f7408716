/*
 * Turns events and their enclosing spans into coloured or plain text and hands each finished entry
 * to a writer. An event passes from the subscriber to format_event, which builds one string
 * through a Painter; the Painter alone decides whether escape sequences go in, so both forms share
 * the same layout. The filter and options are set at construction, and the mutex covers only the
 * call to the writer. The NO_COLOR helpers stand apart: a caller passes their result in through
 * the options.
 */
#include "tracing/fmt_subscriber.hpp"

#include <cstdlib>
#include <ctime>

#include <fmt/format.h>
#include <unicode/utf8.hpp>

namespace tracing {

namespace {

constexpr std::string_view RESET = "\x1b[0m";
constexpr std::string_view DIM = "\x1b[2m";
constexpr std::string_view BOLD = "\x1b[1m";
constexpr std::string_view ITALIC = "\x1b[3m";

std::string_view level_color(Level level) {
  switch (level) {
    case Level::Error: return "\x1b[31m";
    case Level::Warn: return "\x1b[33m";
    case Level::Info: return "\x1b[32m";
    case Level::Debug: return "\x1b[34m";
    case Level::Trace: return "\x1b[35m";
  }
  return "";
}

// Appends to a string it holds by reference, so that string must outlive it.
class Painter {
 public:
  Painter(std::string& out, bool ansi) : out_(out), ansi_(ansi) {}
  void put(std::string_view text) { out_ += text; }
  void put(std::string_view style, std::string_view text) {
    if (ansi_) {
      out_ += style;
      out_ += text;
      out_ += RESET;
    } else {
      out_ += text;
    }
  }
  // One RESET, written by the two-argument put, ends both styles, since it clears all attributes
  // at once.
  void put(std::string_view style1, std::string_view style2, std::string_view text) {
    if (ansi_) {
      out_ += style1;
    }
    put(style2, text);
  }

 private:
  std::string& out_;
  bool ansi_;
};

void put_fields(Painter& p, std::span<const Field> fields) {
  bool first = true;
  for (const Field& f : fields) {
    if (!first) {
      p.put(", ");
    }
    first = false;
    p.put(ITALIC, f.name);
    p.put(": ");
    p.put(f.value);
  }
}

}  // namespace

std::string format_time(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // floor rounds towards the past, which keeps the microseconds between 0 and 999999 even before
  // 1970: -0.25 s becomes second -1 plus 750000 µs.
  const auto secs = floor<seconds>(time);
  const auto micros = duration_cast<microseconds>(time - secs).count();
  const std::time_t t = system_clock::to_time_t(secs);
  std::tm tm{};
  // The reentrant form is needed because threads format their entries at the same time, outside
  // the subscriber's lock.
  gmtime_r(&t, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, micros);
}

std::string format_event(const Event& event, SpanStack spans, std::chrono::system_clock::time_point time,
                         const FormatOptions& options) {
  std::string out;
  Painter p(out, options.ansi);
  const std::string_view color = level_color(event.level);

  p.put(DIM, format_time(time));
  p.put(" ");
  // Padded to five characters so that the text after it lines up: "WARN" becomes " WARN".
  p.put(color, fmt::format("{:>5}", level_name(event.level)));
  // An empty target (possible through emit) leaves no stray separator.
  if (!event.target.empty()) {
    p.put(" ");
    p.put(BOLD, color, event.target);
    if (!event.message.empty()) {
      p.put(":");
    }
  }
  if (!event.message.empty()) {
    p.put(" ");
    p.put(BOLD, event.message);
  }
  p.put("\n");
  for (const Field& f : event.fields) {
    p.put("    ");
    p.put(ITALIC, f.name);
    p.put(": ");
    p.put(f.value);
    p.put("\n");
  }
  p.put("  ");
  p.put(DIM, ITALIC, "at");
  p.put(" ");
  p.put(DIM, fmt::format("{}:{}", event.location.file_name(), event.location.line()));
  p.put("\n");
  // The stack arrives outermost first; walking it backwards prints the innermost span first.
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    const SpanRecord& span = **it;
    p.put("  ");
    p.put(DIM, ITALIC, "in");
    p.put(" ");
    p.put(BOLD, span.target.empty() ? std::string(span.name) : fmt::format("{}::{}", span.target, span.name));
    if (!span.fields.empty()) {
      p.put(" ");
      p.put(DIM, ITALIC, "with");
      p.put(" ");
      put_fields(p, span.fields);
    }
    p.put("\n");
  }
  p.put("\n");
  return out;
}

bool ansi_for_no_color(const char* no_color_value) {
  if (no_color_value == nullptr || *no_color_value == '\0') {
    return true;
  }
  // The validator yields a value for valid text, so "0" turns colour off just as "1" does, while a
  // lone 0xff byte leaves it on.
  return !unicode::validate_utf8(no_color_value).has_value();
}

bool ansi_from_env() { return ansi_for_no_color(std::getenv("NO_COLOR")); }

FmtSubscriber::FmtSubscriber(EnvFilter filter, FormatOptions options, std::FILE* out)
    : FmtSubscriber(std::move(filter), options, [out](std::string_view text) {
        // `out` is borrowed and not closed here; it must stay open for as long as the subscriber
        // can receive events.
        std::fwrite(text.data(), 1, text.size(), out);
        std::fflush(out);
      }) {}

FmtSubscriber::FmtSubscriber(EnvFilter filter, FormatOptions options, Writer writer)
    : filter_(std::move(filter)), options_(options), writer_(std::move(writer)) {}

bool FmtSubscriber::enabled(Level level, std::string_view target) const { return filter_.enabled(level, target); }

LevelFilter FmtSubscriber::max_level() const { return filter_.max_level(); }

void FmtSubscriber::event(const Event& event, SpanStack spans) {
  // Format outside the lock; write whole entries so threads do not interleave.
  const std::string text = format_event(event, spans, std::chrono::system_clock::now(), options_);
  // The writer runs with the lock held, so it must not log through this same subscriber. The time
  // was taken before the lock, so entries from different threads can come out slightly out of time
  // order.
  std::lock_guard lock(mutex_);
  writer_(text);
}

}  // namespace tracing
