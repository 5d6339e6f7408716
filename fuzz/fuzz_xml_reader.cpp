// The same input read through sources of 1-, 7- and 8192-byte chunks gives identical events (with their
// attributes, decoded texts and resolved references) and the same error; the events tile the input.
// Also with small limits, so that inputs of a few bytes pass each of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <xml/reader.hpp>
#include <xml/text.hpp>

namespace {

// Errors become part of the trace, so two chunk sizes that fail with a different kind, detail or
// position produce unequal strings.
void note_error(std::string& out, const xml::Error& e) {
  out += "!";
  out += xml::kind_name(e.kind());
  out += " ";
  out += e.detail();
  out += "@" + std::to_string(e.position()) + "\n";
}

// Everything observable about reading `text` through chunks of `chunk` bytes, as one string.
std::string trace(std::string_view text, std::size_t chunk, const xml::Limits& limits) {
  xml::MemorySource source(text, chunk);
  xml::BufferedReader input(source);
  xml::Reader reader(input, limits);
  const std::string_view body = text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
  std::string out;
  std::uint64_t at = 0;
  for (;;) {
    auto event = reader.next();
    if (!event) {
      if (event.error().position() > body.size()) std::abort();
      note_error(out, event.error());
      return out;
    }
    const xml::Range r = event->range();
    // The events tile the input.
    if (r.start != at || r.end < r.start || r.end > body.size()) std::abort();
    if (event->raw() != body.substr(r.start, r.size())) std::abort();
    at = r.end;
    out += xml::debug_form(*event) + " " + xml::debug_form(r) + " " + std::string(event->name()) + "\n";
    switch (event->kind()) {
      case xml::EventKind::Start:
      case xml::EventKind::Empty:
      case xml::EventKind::Decl: {
        auto attrs = event->attributes();
        for (;;) {
          auto a = attrs.next();
          if (!a) {
            note_error(out, a.error());
            break;
          }
          if (!*a) break;
          if ((*a)->value_position < r.start || (*a)->value_position + (*a)->value.size() > r.end) std::abort();
          out += "  " + std::string((*a)->name) + "=" + std::string((*a)->value) + "\n";
        }
        break;
      }
      case xml::EventKind::Text:
        if (event->content().empty()) std::abort();
        if (!xml::decode_utf8(event->content(), r.start)) out += "  not UTF-8\n";
        break;
      case xml::EventKind::GeneralRef: {
        const auto resolved = xml::resolve_reference(event->name(), r);
        if (resolved) {
          out += "  = " + *resolved + "\n";
        } else {
          note_error(out, resolved.error());
        }
        break;
      }
      case xml::EventKind::Eof:
        if (r.start != body.size() && r.size() != 0) std::abort();
        return out;
      default: break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const xml::Limits small{.name = 8,
                          .attribute_value = 16,
                          .tag = 64,
                          .comment = 32,
                          .processing_instruction = 32,
                          .doctype = 48,
                          .depth = 4};
  for (const xml::Limits& limits : {xml::Limits{}, small}) {
    const std::string whole = trace(text, 8192, limits);
    if (trace(text, 1, limits) != whole) std::abort();
    if (trace(text, 7, limits) != whole) std::abort();
  }
  return 0;
}
