#pragma once
// One event of the pull reader: a view of its bytes, valid until the reader's next call.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "xml/attributes.hpp"
#include "xml/range.hpp"

namespace xml {

enum class EventKind : std::uint8_t {
  Start,       // <name attrs>
  End,         // </name>
  Empty,       // <name attrs/>, one event
  Text,        // character data between markup and references, raw
  CData,       // <![CDATA[...]]>
  Comment,     // <!--...-->
  Decl,        // <?xml ...?>
  PI,          // <?target ...?>
  DocType,     // <!DOCTYPE ...>, internal subset included
  GeneralRef,  // &name; or &#...;
  Eof,         // the end of the input
};

// "Start", "End", ...
std::string_view kind_name(EventKind kind);

class Event {
 public:
  // An Eof event at offset 0.
  Event() noexcept = default;

  EventKind kind() const noexcept { return kind_; }
  // Where the event lies in the input; the ranges of successive events tile it.
  Range range() const noexcept { return range_; }
  // The event's bytes exactly as in the input (empty for Eof).
  std::string_view raw() const noexcept { return raw_; }
  // The bytes inside the delimiters: a tag's name and attributes (without "<", "/" and ">"), an end
  // tag's name (white space before ">" dropped), the text, the inside of a CDATA section, comment,
  // declaration, processing instruction or doctype, a reference's name (between "&" and ";").
  std::string_view content() const noexcept { return raw_.substr(content_begin_, content_size_); }
  // The element name of a tag (as written, prefix included), the target of a declaration or
  // processing instruction, the name of a doctype or a reference; empty for the other kinds.
  std::string_view name() const noexcept { return raw_.substr(name_begin_, name_size_); }
  // The attributes of a start or empty-element tag, the pseudo-attributes of a declaration; parsed only
  // as they are asked for.
  Attributes attributes() const noexcept;

 private:
  friend class Reader;
  Event(EventKind kind, Range range, std::string_view raw) noexcept : kind_(kind), range_(range), raw_(raw) {}

  EventKind kind_ = EventKind::Eof;
  std::uint32_t max_name_ = Limits{}.name;  // of the attributes' names (in what kind_ leaves free)
  Range range_;
  std::string_view raw_;
  std::size_t content_begin_ = 0;
  std::size_t content_size_ = 0;
  std::size_t name_begin_ = 0;
  std::size_t name_size_ = 0;
};

// The kind with the content quoted: "Start(\"svg width=\\\"1\\\"\")", "Text(\"a\")", "Eof".
std::string debug_form(const Event& event);

}  // namespace xml
