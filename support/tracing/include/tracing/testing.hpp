#pragma once
// Capturing entries in tests.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tracing/level.hpp"

namespace tracing::testing {

using CapturedFields = std::vector<std::pair<std::string, std::string>>;

struct CapturedSpan {
  Level level;
  std::string target;
  std::string name;
  CapturedFields fields;

  std::optional<std::string> field(std::string_view name) const;
};

struct CapturedEvent {
  Level level;
  std::string target;
  std::string message;
  CapturedFields fields;
  std::vector<std::string> spans;           // names of the enclosing spans, outermost first
  std::vector<CapturedFields> span_fields;  // their fields, in the same order
  std::string file;                         // source location of the event
  unsigned line = 0;

  std::optional<std::string> field(std::string_view name) const;
};

// For its lifetime, records the entries of every thread that pass `filter` (EnvFilter syntax) in place
// of the global subscriber. Captures nest: the innermost one alive receives the entries.
class Capture {
 public:
  explicit Capture(std::string_view filter);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // Copies of what was recorded so far, in order.
  std::vector<CapturedEvent> events() const;
  // The spans opened, in order.
  std::vector<CapturedSpan> spans() const;
  void clear();

  class Sink;

 private:
  std::shared_ptr<Sink> sink_;
};

}  // namespace tracing::testing
