/*
 * Names event kinds, opens an event's attributes for parsing and prints an event as its kind with
 * the quoted content. The offsets into raw_ decide which bytes each of these covers.
 */
#include "xml/event.hpp"

#include <debug_text/debug_string.hpp>

namespace xml {

std::string_view kind_name(EventKind kind) {
  switch (kind) {
    case EventKind::Start: return "Start";
    case EventKind::End: return "End";
    case EventKind::Empty: return "Empty";
    case EventKind::Text: return "Text";
    case EventKind::CData: return "CData";
    case EventKind::Comment: return "Comment";
    case EventKind::Decl: return "Decl";
    case EventKind::PI: return "PI";
    case EventKind::DocType: return "DocType";
    case EventKind::GeneralRef: return "GeneralRef";
    case EventKind::Eof: return "Eof";
  }
  return "?";
}

Attributes Event::attributes() const noexcept {
  switch (kind_) {
    case EventKind::Start:
    case EventKind::Empty:
    case EventKind::Decl: {
      // For `<a b="1"/>` at offset 10 the name is byte 1 and the content bytes 1 to 7, so the
      // parser gets ` b="1"` with base 12; the "/" stays out.
      const std::size_t after_name = name_begin_ + name_size_;
      const std::size_t end = content_begin_ + content_size_;
      return Attributes(raw_.substr(after_name, end - after_name), range_.start + after_name, max_name_);
    }
    default: return Attributes({}, range_.end);
  }
}

std::string debug_form(const Event& event) {
  std::string out(kind_name(event.kind()));
  if (event.kind() == EventKind::Eof) return out;
  out += '(';
  debug_text::append_quoted(out, event.content());
  out += ')';
  return out;
}

}  // namespace xml
