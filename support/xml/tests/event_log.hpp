#pragma once
// Reading a whole document into a list of plain event records, for comparisons in tests.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <debug_text/debug_string.hpp>
#include <xml/reader.hpp>

namespace xml::testing {

struct Seen {
  EventKind kind;
  std::uint64_t start;
  std::uint64_t end;
  std::string content;
  std::string raw;

  Seen(EventKind kind, std::uint64_t start, std::uint64_t end, std::string content, std::string raw = {})
      : kind(kind), start(start), end(end), content(std::move(content)), raw(std::move(raw)) {}

  friend bool operator==(const Seen& a, const Seen& b) {
    return a.kind == b.kind && a.start == b.start && a.end == b.end && a.content == b.content;
  }
};

inline std::string debug_form(const Seen& s) {
  return std::string(kind_name(s.kind)) + "(" + debug_text::quoted(s.content) + ")@" + std::to_string(s.start) + ".." +
         std::to_string(s.end);
}

inline void PrintTo(const Seen& s, std::ostream* os) { *os << debug_form(s); }

struct Log {
  std::vector<Seen> events;
  std::optional<Error> error;
};

// Reads `doc` through a source handing out at most `chunk` bytes per read and a buffer of `capacity`,
// up to Eof or the first error.
inline Log read_all(std::string_view doc, std::size_t chunk = 8192, std::size_t capacity = 8192) {
  MemorySource source(doc, chunk);
  BufferedReader input(source, capacity);
  Reader reader(input);
  Log log;
  for (;;) {
    auto event = reader.next();
    if (!event) {
      log.error = event.error();
      return log;
    }
    log.events.push_back(Seen{event->kind(), event->range().start, event->range().end, std::string(event->content()),
                              std::string(event->raw())});
    if (event->kind() == EventKind::Eof) return log;
  }
}

}  // namespace xml::testing
