#pragma once
// A streaming XML pull reader that only scans bytes: it hands out every event with its byte range and
// raw content, and never normalises line ends, resolves references, processes a DTD or fetches
// anything.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "xml/byte_source.hpp"
#include "xml/error.hpp"
#include "xml/event.hpp"
#include "xml/limits.hpp"

namespace xml {

// Reads events one at a time from a buffered source. Behaviour, fixed:
// - text is never trimmed, split at a refill, unescaped or line-end normalised; a reference ends it;
// - end tags must match the innermost open element (white space before ">" allowed);
// - "--" inside a comment is allowed; "&" must start a reference ended by ";";
// - input is taken as UTF-8, the declared encoding ignored; a leading UTF-8 byte-order mark is skipped
//   and not counted in positions;
// - a doctype (internal subset and quoted literals stepped over) is one event; nothing in it is used;
// - elements still open at the end are not reported: Eof follows the last complete event;
// - a character XML forbids (a C0 control other than tab, line feed and carriage return, U+FFFE,
//   U+FFFF) is an error where it stands, as soon as the bytes before it are read;
// - names, attribute values, tags, comments, processing instructions, doctypes and the depth of
//   open elements have limits (`Limits`); passing one is an error as soon as it is passed;
// - after an error every call returns that error; after Eof every call returns Eof; running out of
//   memory is an error too.
// Memory grows only with the largest single event and the number of open elements.
class Reader {
 public:
  explicit Reader(BufferedReader& input, Limits limits = {});

  // The next event; its views stay valid until the next call.
  std::expected<Event, Error> next();

  // The offset just past the last event read (where the next one begins).
  std::uint64_t position() const noexcept { return offset_; }
  // The number of elements open.
  std::size_t depth() const noexcept { return open_ends_.size(); }
  // Bytes held for the event in progress (for checking that memory stays bounded).
  std::size_t buffer_capacity() const noexcept { return buf_.capacity(); }

 private:
  // What the bytes at the event's start turned out to be, and where scanning resumes after a refill.
  enum class Pending : std::uint8_t { Unknown, Text, Ref, StartTag, EndTag, Question, Comment, CData, DocType };
  enum class DocMode : std::uint8_t { Outside, Quoted, Subset, SubsetQuoted, SubsetComment, SubsetPI };
  struct ScanState {
    Pending kind = Pending::Unknown;
    std::size_t from = 0;
    char quote = 0;
    std::size_t value_from = 0;  // where the quoted attribute value being scanned begins
    DocMode doc = DocMode::Outside;
  };
  enum class Step : std::uint8_t { Done, More, Failed };

  // The scanners write the event into `out`, which is the caller's result: no copy of it is made.
  Step scan(std::string_view data, ScanState& st, Event& out);
  // Fails with the limit of a tag passed first (More when none is): of its name (the size of a start
  // tag's name so far, or the byte at which an end tag's name passes), of an attribute value (the
  // byte at which one passes), or of the tag's `size` bytes so far.
  Step start_tag_limit(std::size_t name_size, std::size_t value_passed, std::size_t size);
  Step tag_limit(std::size_t name_passed, std::size_t value_passed, std::size_t size);
  Step finish_start_tag(std::string_view data, std::size_t gt, Event& out);
  Step finish_end_tag(std::string_view data, std::size_t gt, Event& out);
  Step finish_question(std::string_view data, std::size_t close, Event& out);
  Step finish_doctype(std::string_view data, std::size_t gt, Event& out);
  Step scan_doctype(std::string_view data, ScanState& st, Event& out);
  Step emit(EventKind kind, std::string_view raw, std::size_t content_begin, std::size_t content_size, Event& out);
  Step fail(ErrorKind kind, std::string detail);
  Step too_long(std::string_view what, std::size_t limit);
  std::optional<Error> refill();
  // What the scanners see: the bytes from the next event's start that are known to hold no
  // forbidden character.
  std::string_view visible() const noexcept { return {buf_.data() + pos_, checked_ - pos_}; }
  void skip_bom();

  BufferedReader& input_;
  std::string buf_;      // bytes taken from the source and not yet handed out, from pos_
  std::size_t pos_ = 0;  // start of the next event in buf_
  // buf_ up to here holds no forbidden character; the bytes of a character cut off by the end of the
  // data so far are looked at again with the next bytes, and kept from the scanners till then.
  std::size_t checked_ = 0;
  // The forbidden character that follows buf_: nothing after it is taken.
  std::optional<char32_t> forbidden_;
  std::uint64_t offset_ = 0;
  bool at_eof_ = false;
  bool bom_checked_ = false;
  bool done_ = false;
  std::optional<Error> error_;
  // Names of the open elements, back to back, with the end of each.
  std::string open_names_;
  std::vector<std::size_t> open_ends_;
  Limits limits_;
  std::uint32_t max_name_;  // limits_.name as events carry it
  // A tag whose ">" stands no further in than this passes no limit of names or tags.
  std::size_t short_tag_;
};

}  // namespace xml
