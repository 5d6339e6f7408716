/*
 * Cuts a byte stream into XML events by scanning for delimiters. next() hands the bytes visible
 * from pos_ to scan(), which picks the kind from the first bytes and then looks for its end; when
 * the end is not there yet it returns More, refill() appends bytes, and the same ScanState resumes
 * where it stopped. The finish_ methods check the markup, and emit() fills the event and moves
 * pos_ and offset_ past it. Start and end tags push and pop names in open_names_ and open_ends_. A
 * failure stays in error_ and ends the reading.
 */
#include "xml/reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>

#include <fmt/format.h>

#include "scan.hpp"

namespace xml {
namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Bytes that cannot occur in a reference's name: meeting one before ";" means the "&" has no end.
constexpr bool ends_reference(char c) noexcept {
  return detail::is_space(c) || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'';
}

std::size_t first_space(std::string_view s) noexcept {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (detail::is_space(s[i])) return i;
  }
  return s.size();
}

// A limit is passed at the byte that takes something beyond it. Where an event passes several, the
// one passed at the earliest byte is reported, so that the error does not depend on how the bytes
// came in.
constexpr std::size_t NOT_PASSED = std::string_view::npos;

// The size of the name of the start tag in `data` (from data[1]) so far, counted up to one past the
// limit. A "/" that ends the data may be that of an empty-element tag rather than part of the name.
std::size_t start_tag_name_size(std::string_view data, std::size_t limit) {
  // Looking at limit + 1 bytes is enough to tell that the limit is passed, however long the tag.
  // With limit 4, `<abcd/` first counts 5 and the "/" brings it back to 4, since a ">" may follow.
  std::size_t size = first_space(data.substr(1, limit + 1));
  if (size == data.size() - 1 && data.back() == '/') --size;
  return size;
}

// Where the name of an end tag passes its limit within data[0, upto), bytes before `from` known not
// to: at a byte other than white space from data[2 + limit] on (the name is what precedes the white
// space before ">").
std::size_t end_tag_name_passed(std::string_view data, std::size_t from, std::size_t upto, std::size_t limit) {
  for (std::size_t i = std::max(from, 2 + limit); i < upto; ++i) {
    if (!detail::is_space(data[i])) return i;
  }
  return NOT_PASSED;
}

}  // namespace

// short_tag_ lets ordinary tags skip the limit checks: with ">" at index gt the name has fewer
// than gt bytes and the tag gt + 1, so gt <= min(name, tag - 1) passes neither. A tag limit of 0
// is kept from wrapping around. max_name_ is capped at UINT32_MAX because events carry 32 bits.
Reader::Reader(BufferedReader& input, Limits limits)
    : input_(input),
      limits_(limits),
      max_name_(static_cast<std::uint32_t>(std::min<std::size_t>(limits.name, UINT32_MAX))),
      short_tag_(std::min(limits.name, limits.tag == 0 ? 0 : limits.tag - 1)) {}

// Returns the error that stops the reader, or nothing. Views into buf_ are invalid afterwards, so
// next() calls visible() again.
std::optional<Error> Reader::refill() {
  if (forbidden_) {
    // Everything before the character has been read, and more is wanted: it stands right here.
    const std::uint64_t at = offset_ + (buf_.size() - pos_);
    return Error(ErrorKind::IllFormed, fmt::format("character U+{:04X} at byte {} is not allowed", +*forbidden_, at),
                 at);
  }
  if (pos_ > 0) {
    // Drops the events already handed out. The offsets in ScanState count from the start of the
    // current event, which moves to index 0 with pos_, so they stay right.
    buf_.erase(0, pos_);
    checked_ -= pos_;
    pos_ = 0;
  }
  const auto got = input_.fill();
  if (!got) return Error::io(got.error(), offset_);
  if (got->empty()) {
    // A character cut off by the end is no forbidden one: its bytes are the scanners' to judge.
    at_eof_ = true;
    checked_ = buf_.size();
    return std::nullopt;
  }
  buf_.append(*got);
  input_.consume(got->size());
  // Bytes after a forbidden character are never looked at: the reader fails where it stands. Those
  // of a character not yet decided wait for the next bytes.
  const detail::ForbiddenScan scan = detail::find_forbidden(buf_.data(), checked_, buf_.size());
  // If the data ends in a lone EF, `at` is its index and `found` is false: the scanners see the
  // bytes before it, and the next refill searches again from there.
  checked_ = scan.at;
  if (scan.found) {
    const auto byte = static_cast<unsigned char>(buf_[scan.at]);
    // EF BF BE gives 0xFFFE + 0 and EF BF BF 0xFFFE + 1; a control byte is its own code point. The
    // third byte is present, because a cut-off character is not reported as found.
    forbidden_ = byte == 0xEF ? 0xFFFE + (static_cast<unsigned char>(buf_[scan.at + 2]) & 1u) : byte;
    buf_.resize(scan.at);
  }
  return std::nullopt;
}

// Waits for more while the bytes so far could still begin the mark. pos_ steps over it but offset_
// does not, which keeps it out of positions.
void Reader::skip_bom() {
  while (!bom_checked_) {
    const std::string_view data = visible();
    if (data.size() >= BOM.size() || at_eof_ || !BOM.starts_with(data)) {
      if (data.starts_with(BOM)) pos_ += BOM.size();
      bom_checked_ = true;
      return;
    }
    if (auto e = refill()) {
      error_ = std::move(e);
      return;
    }
  }
}

std::expected<Event, Error> Reader::next() {
  std::expected<Event, Error> result;
  if (!error_ && done_) {
    result->range_ = Range{offset_, offset_};
    return result;
  }
  try {
    if (!error_) skip_bom();
    ScanState st;
    while (!error_) {
      const std::string_view data = visible();
      const Step step = scan(data, st, *result);
      if (step == Step::Done) return result;
      if (step == Step::Failed) break;
      if (at_eof_) {
        // Every scan decides at the end of the input; getting here is a fault of the scanner.
        fail(ErrorKind::Syntax, "unexpected end of input");
        break;
      }
      if (auto e = refill()) error_ = std::move(e);
    }
    // Reached with error_ set, now or by an earlier call. Copying it may allocate, so it stays
    // inside the try; if that fails, out of memory replaces the stored error.
    result = std::unexpected(*error_);
  } catch (const std::bad_alloc&) {
    // What is held goes first; the error itself needs no memory.
    std::string().swap(buf_);
    pos_ = checked_ = 0;
    error_ = Error::out_of_memory(offset_);
    result = std::unexpected(*error_);
  }
  return result;
}

// Places the error at the start of the event being read, not at the byte that broke it: an
// unclosed comment is reported at its "<".
Reader::Step Reader::fail(ErrorKind kind, std::string detail) {
  error_ = Error(kind, std::move(detail), offset_);
  return Step::Failed;
}

Reader::Step Reader::too_long(std::string_view what, std::size_t limit) {
  return fail(ErrorKind::Limit, fmt::format("{} longer than {} bytes", what, limit));
}

// `raw` must begin at pos_. Its bytes stay in buf_ until a later refill, which keeps the event's
// views alive. The name is cleared here, so callers set it after emit(), not before.
Reader::Step Reader::emit(EventKind kind, std::string_view raw, std::size_t content_begin, std::size_t content_size,
                          Event& out) {
  out.kind_ = kind;
  out.range_ = Range{offset_, offset_ + raw.size()};
  out.raw_ = raw;
  out.content_begin_ = content_begin;
  out.content_size_ = content_size;
  out.name_begin_ = 0;
  out.name_size_ = 0;
  out.max_name_ = max_name_;
  pos_ += raw.size();
  offset_ += raw.size();
  return Step::Done;
}

// `data` begins at the event's start and grows between calls with the same `st`. While the kind is
// Unknown the opening bytes are judged again; afterwards the search goes on from st.from.
Reader::Step Reader::scan(std::string_view data, ScanState& st, Event& out) {
  const std::size_t n = data.size();
  if (st.kind == Pending::Unknown) {
    if (n == 0) {
      if (!at_eof_) return Step::More;
      done_ = true;
      out.range_ = Range{offset_, offset_};
      return Step::Done;
    }
    if (data[0] == '&') {
      st.kind = Pending::Ref;
      st.from = 1;
    } else if (data[0] != '<') {
      st.kind = Pending::Text;
      st.from = 1;
    } else if (n < 2) {
      if (!at_eof_) return Step::More;
      return fail(ErrorKind::Syntax, "unclosed tag");
    } else if (data[1] == '/') {
      st.kind = Pending::EndTag;
      st.from = 2;
    } else if (data[1] == '?') {
      st.kind = Pending::Question;
      st.from = 2;
    } else if (data[1] == '!') {
      struct Opener {
        std::string_view text;
        Pending kind;
      };
      static constexpr Opener openers[] = {
          {"<!--", Pending::Comment}, {"<![CDATA[", Pending::CData}, {"<!DOCTYPE", Pending::DocType}};
      // With `<![CD` the CDATA opener is still possible and more bytes are awaited; `<!-x` matches
      // no opener or beginning of one and fails at once.
      bool could_be = false;
      for (const Opener& o : openers) {
        if (data.starts_with(o.text)) {
          st.kind = o.kind;
          st.from = o.text.size();
          break;
        }
        if (n < o.text.size() && o.text.starts_with(data)) could_be = true;
      }
      if (st.kind == Pending::Unknown) {
        if (could_be && !at_eof_) return Step::More;
        return fail(ErrorKind::Syntax, "`<!` starts no comment, CDATA section or doctype");
      }
    } else {
      st.kind = Pending::StartTag;
      st.from = 1;
    }
  }

  switch (st.kind) {
    case Pending::Unknown: break;
    case Pending::Text: {
      // Gives n when neither byte is found. Text that reaches the end of the data may go on after
      // a refill, so it is emitted there only at the end of the input.
      const std::size_t stop = detail::find_first_of<'<', '&'>(data.data(), st.from, n);
      if (stop < n || at_eof_) return emit(EventKind::Text, data.substr(0, stop), 0, stop, out);
      st.from = n;
      return Step::More;
    }
    case Pending::Ref: {
      for (std::size_t i = st.from; i < n; ++i) {
        const char c = data[i];
        if (c == ';') {
          if (i == 1) return fail(ErrorKind::IllFormed, "empty reference `&;`");
          const Step s = emit(EventKind::GeneralRef, data.substr(0, i + 1), 1, i - 1, out);
          out.name_begin_ = 1;
          out.name_size_ = i - 1;
          return s;
        }
        if (ends_reference(c)) return fail(ErrorKind::IllFormed, "`&` without `;`");
        // A byte other than ";" at index i makes the name at least i bytes long. With limit 4,
        // `&abcd;` ends at index 5 before this test, and `&abcde` fails at its "e".
        if (i > limits_.name) return too_long("name", limits_.name);
      }
      if (at_eof_) return fail(ErrorKind::IllFormed, "`&` without `;`");
      st.from = n;
      return Step::More;
    }
    case Pending::EndTag: {
      const std::size_t gt = detail::find_first_of<'>'>(data.data(), st.from, n);
      // Without a ">" gt is n, so a tag still growing is checked too.
      if (gt > short_tag_) [[unlikely]] {
        const std::size_t name_passed = end_tag_name_passed(data, st.from, gt, limits_.name);
        if (tag_limit(name_passed, NOT_PASSED, gt < n ? gt + 1 : n) == Step::Failed) return Step::Failed;
      }
      if (gt < n) return finish_end_tag(data, gt, out);
      if (at_eof_) return fail(ErrorKind::Syntax, "unclosed end tag");
      st.from = n;
      return Step::More;
    }
    case Pending::StartTag: {
      const char* b = data.data();
      std::size_t i = st.from;
      for (;;) {
        // Inside quotes a ">" does not end the tag, as in `<a b=">">`. st.quote and st.value_from
        // carry an open value across a refill.
        if (st.quote != 0) {
          const std::size_t q =
              st.quote == '"' ? detail::find_first_of<'"'>(b, i, n) : detail::find_first_of<'\''>(b, i, n);
          if (q == n) break;
          if (q - st.value_from > limits_.attribute_value) [[unlikely]] {
            // With limit 3, the value of `<a b="wxyz">` begins at 6 and passes at byte 9. The size
            // n may reach beyond the tag, which changes nothing: the tag limit wins only when it
            // lies before the value's byte, and that is inside the tag.
            return start_tag_limit(start_tag_name_size(data, limits_.name), st.value_from + limits_.attribute_value, n);
          }
          i = q + 1;
          st.quote = 0;
        }
        i = detail::find_first_of<'>', '"', '\''>(b, i, n);
        if (i == n) break;
        if (b[i] == '>') return finish_start_tag(data, i, out);
        st.quote = b[i++];
        st.value_from = i;
      }
      if (at_eof_) {
        return fail(ErrorKind::Syntax, st.quote != 0 ? "unclosed quoted value in tag" : "unclosed start tag");
      }
      const bool value_passed = st.quote != 0 && n - st.value_from > limits_.attribute_value;
      if (start_tag_limit(start_tag_name_size(data, limits_.name),
                          value_passed ? st.value_from + limits_.attribute_value : NOT_PASSED, n) == Step::Failed) {
        return Step::Failed;
      }
      st.from = n;
      return Step::More;
    }
    case Pending::Question: {
      // Starting at 2 keeps the "?" of the opener from serving the closer, so `<?>` is still open.
      const std::size_t close = data.find("?>", std::max<std::size_t>(st.from, 2));
      if (close != std::string_view::npos) return finish_question(data, close, out);
      if (at_eof_) {
        const std::string_view inner = data.substr(2);
        const bool decl = inner.substr(0, first_space(inner)) == "xml";
        return fail(ErrorKind::Syntax, decl ? "unclosed XML declaration" : "unclosed processing instruction");
      }
      if (n > limits_.processing_instruction) return too_long("processing instruction", limits_.processing_instruction);
      st.from = std::max<std::size_t>(n - 1, 2);  // "?" may be the last byte so far
      return Step::More;
    }
    case Pending::Comment:
    case Pending::CData: {
      const bool comment = st.kind == Pending::Comment;
      const std::size_t open = comment ? 4 : 9;
      const std::string_view closer = comment ? "-->" : "]]>";
      // `<!-->` is not a whole comment: the search begins after the opener, so its dashes do not
      // count twice.
      const std::size_t close = data.find(closer, std::max(st.from, open));
      if (close != std::string_view::npos) {
        if (comment && close + 3 > limits_.comment) return too_long("comment", limits_.comment);
        return emit(comment ? EventKind::Comment : EventKind::CData, data.substr(0, close + 3), open, close - open,
                    out);
      }
      if (at_eof_) return fail(ErrorKind::Syntax, comment ? "unclosed comment" : "unclosed CDATA section");
      // Character data has no limit; a comment has.
      if (comment && n > limits_.comment) return too_long("comment", limits_.comment);
      st.from = std::max(n - 2, open);  // the closer may be cut after one or two of its bytes
      return Step::More;
    }
    case Pending::DocType: return scan_doctype(data, st, out);
  }
  return fail(ErrorKind::Syntax, "unexpected input");
}

Reader::Step Reader::start_tag_limit(std::size_t name_size, std::size_t value_passed, std::size_t size) {
  return tag_limit(name_size > limits_.name ? 1 + limits_.name : NOT_PASSED, value_passed, size);
}

Reader::Step Reader::tag_limit(std::size_t name_passed, std::size_t value_passed, std::size_t size) {
  const std::size_t tag_passed = size > limits_.tag ? limits_.tag : NOT_PASSED;
  // NOT_PASSED is the largest size_t, so a limit that is passed comes before it. On a tie the name
  // wins, then the value: with name limit 4 and tag limit 5 both pass at byte 5 of `<abcde>`, and
  // the name is reported.
  const std::size_t first = std::min({name_passed, value_passed, tag_passed});
  if (first == NOT_PASSED) return Step::More;
  if (first == name_passed) return too_long("name", limits_.name);
  if (first == value_passed) return too_long("attribute value", limits_.attribute_value);
  return too_long("tag", limits_.tag);
}

// `gt` is the index of the closing ">". Attributes are left unparsed, so a fault in them appears
// when the event's attributes are walked, not from next().
Reader::Step Reader::finish_start_tag(std::string_view data, std::size_t gt, Event& out) {
  const bool empty = gt >= 2 && data[gt - 1] == '/';
  const std::size_t content_end = empty ? gt - 1 : gt;
  const std::string_view content = data.substr(1, content_end - 1);
  const std::size_t name_size = first_space(content);
  if (gt > short_tag_) [[unlikely]] {
    if (start_tag_limit(name_size, NOT_PASSED, gt + 1) == Step::Failed) return Step::Failed;
  }
  if (name_size == 0) return fail(ErrorKind::Syntax, "element name missing");
  // An empty element has no end tag to match, so it is neither pushed nor held to the depth limit.
  if (!empty) {
    if (open_ends_.size() >= limits_.depth) {
      return fail(ErrorKind::Limit, fmt::format("elements nested deeper than {}", limits_.depth));
    }
    // Copied, since the tag's bytes leave buf_ with a later refill. With `svg` and then `g` open,
    // open_names_ is `svgg` and open_ends_ holds 3 and 4.
    open_names_.append(content.substr(0, name_size));
    open_ends_.push_back(open_names_.size());
  }
  const Step s = emit(empty ? EventKind::Empty : EventKind::Start, data.substr(0, gt + 1), 1, content.size(), out);
  out.name_begin_ = 1;
  out.name_size_ = name_size;
  return s;
}

Reader::Step Reader::finish_end_tag(std::string_view data, std::size_t gt, Event& out) {
  std::string_view name = data.substr(2, gt - 2);
  while (!name.empty() && detail::is_space(name.back())) name.remove_suffix(1);
  if (open_ends_.empty()) return fail(ErrorKind::IllFormed, fmt::format("end tag `</{}>` with no open element", name));
  // The innermost name runs from the end before it to the end of open_names_: with `svgg` and ends
  // 3 and 4 it starts at 3 and is `g`.
  const std::size_t top_begin = open_ends_.size() > 1 ? open_ends_[open_ends_.size() - 2] : 0;
  const std::string_view top = std::string_view(open_names_).substr(top_begin);
  if (top != name) {
    return fail(ErrorKind::IllFormed, fmt::format("mismatched end tag: expected `</{}>`, found `</{}>`", top, name));
  }
  open_names_.resize(top_begin);
  open_ends_.pop_back();
  const Step s = emit(EventKind::End, data.substr(0, gt + 1), 2, name.size(), out);
  out.name_begin_ = 2;
  out.name_size_ = name.size();
  return s;
}

Reader::Step Reader::finish_question(std::string_view data, std::size_t close, Event& out) {
  const std::string_view content = data.substr(2, close - 2);
  const std::size_t target_size = first_space(content);
  if (close + 2 > limits_.processing_instruction) {
    return too_long("processing instruction", limits_.processing_instruction);
  }
  if (target_size > limits_.name) return too_long("name", limits_.name);
  // The target must be exactly `xml`; `<?xml-stylesheet ...?>` is a processing instruction.
  const bool decl = content.substr(0, target_size) == "xml";
  if (decl) {
    // Walked to the end even after the version is found, so a malformed pseudo-attribute behind it
    // fails too. The parser's error is kept with its own position instead of the event's start.
    Attributes attributes(content.substr(target_size), offset_ + 2 + target_size, limits_.name);
    bool has_version = false;
    for (;;) {
      auto a = attributes.next();
      if (!a) {
        error_ = std::move(a.error());
        return Step::Failed;
      }
      if (!*a) break;
      if ((*a)->name == "version") has_version = true;
    }
    if (!has_version) return fail(ErrorKind::IllFormed, "XML declaration without a version");
  }
  const Step s = emit(decl ? EventKind::Decl : EventKind::PI, data.substr(0, close + 2), 2, content.size(), out);
  out.name_begin_ = 2;
  out.name_size_ = target_size;
  return s;
}

// Walks the doctype as a small state machine in st.doc, because a ">" inside quotes, the subset,
// or a comment or instruction within it does not end the event. Mode, quote and resume index live
// in `st` and so survive refills.
Reader::Step Reader::scan_doctype(std::string_view data, ScanState& st, Event& out) {
  constexpr std::size_t open = 9;  // "<!DOCTYPE"
  const std::size_t n = data.size();
  std::size_t i = std::max(st.from, open);
  const auto find = [&](char c, std::size_t from) {
    const void* p = from < n ? std::memchr(data.data() + from, c, n - from) : nullptr;
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - data.data()) : n;
  };
  const auto more_or_unclosed = [&](std::size_t resume) {
    if (at_eof_) return fail(ErrorKind::Syntax, "unclosed doctype");
    if (n > limits_.doctype) return too_long("doctype", limits_.doctype);
    st.from = std::max(resume, open);
    return Step::More;
  };
  while (i < n) {
    switch (st.doc) {
      case DocMode::Outside: {
        while (i < n && data[i] != '>' && data[i] != '"' && data[i] != '\'' && data[i] != '[') ++i;
        if (i == n) break;
        const char c = data[i++];
        if (c == '>') return finish_doctype(data, i - 1, out);
        if (c == '[') {
          st.doc = DocMode::Subset;
        } else {
          st.quote = c;
          st.doc = DocMode::Quoted;
        }
        break;
      }
      case DocMode::Quoted:
      case DocMode::SubsetQuoted: {
        const std::size_t q = find(st.quote, i);
        if (q == n) return more_or_unclosed(n);
        i = q + 1;
        st.doc = st.doc == DocMode::Quoted ? DocMode::Outside : DocMode::Subset;
        break;
      }
      case DocMode::Subset: {
        while (i < n && data[i] != ']' && data[i] != '"' && data[i] != '\'' && data[i] != '<') ++i;
        if (i == n) break;
        const char c = data[i];
        if (c == ']') {
          st.doc = DocMode::Outside;
          ++i;
        } else if (c != '<') {
          st.quote = c;
          st.doc = DocMode::SubsetQuoted;
          ++i;
        } else if (i + 4 > n && !at_eof_) {
          return more_or_unclosed(i);  // look at "<?" or "<!--" once all of it is here
        } else if (data.substr(i, 2) == "<?") {
          // Comments and instructions get modes of their own so that a quote or "]" in them, as in
          // `<!-- don't -->`, opens or closes nothing.
          st.doc = DocMode::SubsetPI;
          i += 2;
        } else if (data.substr(i, 4) == "<!--") {
          st.doc = DocMode::SubsetComment;
          i += 4;
        } else {
          // Other markup, such as `<!ENTITY`, needs no mode: its quotes are handled in Subset and
          // its ">" means nothing there.
          ++i;
        }
        break;
      }
      case DocMode::SubsetComment:
      case DocMode::SubsetPI: {
        const bool comment = st.doc == DocMode::SubsetComment;
        const std::string_view closer = comment ? "-->" : "?>";
        const std::size_t close = data.find(closer, i);
        // The closer may be cut after some of its bytes, but never begins inside the opener.
        if (close == std::string_view::npos) {
          // For `-->` the last 2 bytes are searched again, for `?>` the last one.
          return more_or_unclosed(std::max(i, n >= closer.size() ? n - closer.size() + 1 : 0));
        }
        i = close + closer.size();
        st.doc = DocMode::Subset;
        break;
      }
    }
  }
  return more_or_unclosed(n);
}

Reader::Step Reader::finish_doctype(std::string_view data, std::size_t gt, Event& out) {
  constexpr std::size_t open = 9;
  // `<!DOCTYPE svg>` has the content ` svg`: k is 1 and end 4, so the name is 3 bytes from index
  // 10. k == 0 means that no white space follows the keyword, as in `<!DOCTYPEsvg>`, which fails.
  const std::string_view content = data.substr(open, gt - open);
  std::size_t k = 0;
  while (k < content.size() && detail::is_space(content[k])) ++k;
  std::size_t end = k;
  while (end < content.size() && !detail::is_space(content[end]) && content[end] != '[' && content[end] != '"' &&
         content[end] != '\'') {
    ++end;
  }
  if (gt + 1 > limits_.doctype) return too_long("doctype", limits_.doctype);
  if (k == 0 || end == k) return fail(ErrorKind::IllFormed, "doctype without a name");
  if (end - k > limits_.name) return too_long("name", limits_.name);
  const Step s = emit(EventKind::DocType, data.substr(0, gt + 1), open, content.size(), out);
  out.name_begin_ = open + k;
  out.name_size_ = end - k;
  return s;
}

}  // namespace xml
