#pragma once
// What a subscriber is handed: events and the spans around them.

#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tracing/level.hpp"

namespace tracing {

// A named value, already rendered to text. Names are string literals.
struct Field {
  std::string_view name;
  std::string value;
};

// An open span. Name and target are string literals; the fields were rendered when the span opened.
struct SpanRecord {
  Level level;
  std::string_view target;
  std::string_view name;
  std::vector<Field> fields;
  std::source_location location;
};

// One event. Everything it refers to lives only for the call that hands it over.
struct Event {
  Level level;
  std::string_view target;
  std::string_view message;
  std::span<const Field> fields;
  std::source_location location;
};

// The spans enclosing an event on its thread, outermost first.
using SpanStack = std::span<const SpanRecord* const>;

}  // namespace tracing
