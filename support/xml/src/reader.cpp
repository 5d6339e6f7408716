/*
 * Cuts a byte stream into XML events. next() shows the unread part of buf_ to scan(), which
 * decides from the first bytes what the event is and then looks for its end. When the end is not
 * in the buffer, refill() adds bytes and scan() resumes from the saved ScanState. Finished events
 * pass through emit(), which moves pos_ and offset_ together, while errors are kept in error_ and
 * end the reading. Open element names are held apart from buf_, so an end tag can be matched after
 * its start tag's bytes are gone.
 */
#include "xml/reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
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

}  // namespace

Reader::Reader(BufferedReader& input) : input_(input) {}

// Drops the bytes of events already handed out, then appends what one fill() gives. This moves or
// overwrites what earlier events view, which is why their views last only until the next call. The
// event in progress then starts at index 0, and indices counted from its start stay right.
std::optional<Error> Reader::refill() {
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  const auto got = input_.fill();
  if (!got) return Error::io(got.error(), offset_);
  if (got->empty()) {
    at_eof_ = true;
    return std::nullopt;
  }
  buf_.append(*got);
  input_.consume(got->size());
  return std::nullopt;
}

void Reader::skip_bom() {
  while (!bom_checked_) {
    const std::string_view data(buf_.data() + pos_, buf_.size() - pos_);
    // Reads on while the bytes could still become the mark: a lone EF needs more, while a first
    // byte of "<" settles it at once. Only pos_ moves past the mark, so offset_ stays 0 and
    // positions do not count it.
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
  if (!error_) skip_bom();
  // The state lives for one event and outlasts refills; data is taken anew each round because
  // refill() can move buf_.
  ScanState st;
  while (!error_) {
    const std::string_view data(buf_.data() + pos_, buf_.size() - pos_);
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
  result = std::unexpected(*error_);
  return result;
}

// Locates the error at the start of the event, since offset_ moves only in emit(). For an unclosed
// comment that is the offset of its "<".
Reader::Step Reader::fail(ErrorKind kind, std::string detail) {
  error_ = Error(kind, std::move(detail), offset_);
  return Step::Failed;
}

// raw must start at pos_, or pos_ and offset_ would no longer match the input. The name is reset
// to empty, so callers that have one set it afterwards, and checks that may fail have to come
// before this call.
Reader::Step Reader::emit(EventKind kind, std::string_view raw, std::size_t content_begin, std::size_t content_size,
                          Event& out) {
  out.kind_ = kind;
  out.range_ = Range{offset_, offset_ + raw.size()};
  out.raw_ = raw;
  out.content_begin_ = content_begin;
  out.content_size_ = content_size;
  out.name_begin_ = 0;
  out.name_size_ = 0;
  pos_ += raw.size();
  offset_ += raw.size();
  return Step::Done;
}

// Settles the kind once, then continues with it on each call for the same event. Done means out is
// filled, More asks for a refill and Failed means error_ is set. st.from is where the search
// resumes, so a long event is not rescanned from its start.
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
      st = {Pending::Ref, 1};
    } else if (data[0] != '<') {
      st = {Pending::Text, 1};
    } else if (n < 2) {
      if (!at_eof_) return Step::More;
      return fail(ErrorKind::Syntax, "unclosed tag");
    } else if (data[1] == '/') {
      st = {Pending::EndTag, 2};
    } else if (data[1] == '?') {
      st = {Pending::Question, 2};
    } else if (data[1] == '!') {
      struct Opener {
        std::string_view text;
        Pending kind;
      };
      static constexpr Opener openers[] = {
          {"<!--", Pending::Comment}, {"<![CDATA[", Pending::CData}, {"<!DOCTYPE", Pending::DocType}};
      bool could_be = false;
      for (const Opener& o : openers) {
        if (data.starts_with(o.text)) {
          st = {o.kind, o.text.size()};
          break;
        }
        // "<!-" could still become a comment and asks for more, while "<!x" begins no opener and
        // fails without waiting.
        if (n < o.text.size() && o.text.starts_with(data)) could_be = true;
      }
      if (st.kind == Pending::Unknown) {
        if (could_be && !at_eof_) return Step::More;
        return fail(ErrorKind::Syntax, "`<!` starts no comment, CDATA section or doctype");
      }
    } else {
      st = {Pending::StartTag, 1};
    }
  }

  switch (st.kind) {
    case Pending::Unknown: break;
    case Pending::Text: {
      // Text that reaches the end of the buffer is not handed out yet, so a refill never splits
      // it. At the end of the input stop is n and the rest goes out whole.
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
      }
      if (at_eof_) return fail(ErrorKind::IllFormed, "`&` without `;`");
      st.from = n;
      return Step::More;
    }
    case Pending::EndTag: {
      const std::size_t gt = detail::find_first_of<'>'>(data.data(), st.from, n);
      if (gt < n) return finish_end_tag(data, gt, out);
      if (at_eof_) return fail(ErrorKind::Syntax, "unclosed end tag");
      st.from = n;
      return Step::More;
    }
    case Pending::StartTag: {
      const char* b = data.data();
      std::size_t i = st.from;
      for (;;) {
        // A ">" inside quotes does not end the tag, as in "<a b=">">". st.quote outlasts a refill,
        // so a value cut by the buffer's end goes on being searched for its own closing quote.
        if (st.quote != 0) {
          const std::size_t q =
              st.quote == '"' ? detail::find_first_of<'"'>(b, i, n) : detail::find_first_of<'\''>(b, i, n);
          if (q == n) break;
          i = q + 1;
          st.quote = 0;
        }
        i = detail::find_first_of<'>', '"', '\''>(b, i, n);
        if (i == n) break;
        if (b[i] == '>') return finish_start_tag(data, i, out);
        st.quote = b[i++];
      }
      if (at_eof_) {
        return fail(ErrorKind::Syntax, st.quote != 0 ? "unclosed quoted value in tag" : "unclosed start tag");
      }
      st.from = n;
      return Step::More;
    }
    case Pending::Question: {
      const std::size_t close = data.find("?>", std::max<std::size_t>(st.from, 2));
      if (close != std::string_view::npos) return finish_question(data, close, out);
      if (at_eof_) {
        const std::string_view inner = data.substr(2);
        const bool decl = inner.substr(0, first_space(inner)) == "xml";
        return fail(ErrorKind::Syntax, decl ? "unclosed XML declaration" : "unclosed processing instruction");
      }
      st.from = std::max<std::size_t>(n - 1, 2);  // "?" may be the last byte so far
      return Step::More;
    }
    case Pending::Comment:
    case Pending::CData: {
      const bool comment = st.kind == Pending::Comment;
      const std::size_t open = comment ? 4 : 9;
      const std::string_view closer = comment ? "-->" : "]]>";
      // Starting at open keeps the opener's dashes out of the search: "<!-->" is still unclosed.
      const std::size_t close = data.find(closer, std::max(st.from, open));
      if (close != std::string_view::npos) {
        return emit(comment ? EventKind::Comment : EventKind::CData, data.substr(0, close + 3), open, close - open,
                    out);
      }
      if (at_eof_) return fail(ErrorKind::Syntax, comment ? "unclosed comment" : "unclosed CDATA section");
      // With "<!--ab--" n is 8 and the search resumes at 6, where a ">" read next completes the
      // closer.
      st.from = std::max(n - 2, open);  // the closer may be cut after one or two of its bytes
      return Step::More;
    }
    case Pending::DocType: return scan_doctype(data, st, out);
  }
  return fail(ErrorKind::Syntax, "unexpected input");
}

Reader::Step Reader::finish_start_tag(std::string_view data, std::size_t gt, Event& out) {
  // An empty element is not put on the open list, as no end tag follows it. For "<a/>" gt is 3 and
  // content_end is 2, so the slash stays out of the content.
  const bool empty = gt >= 2 && data[gt - 1] == '/';
  const std::size_t content_end = empty ? gt - 1 : gt;
  const std::string_view content = data.substr(1, content_end - 1);
  const std::size_t name_size = first_space(content);
  if (name_size == 0) return fail(ErrorKind::Syntax, "element name missing");
  if (!empty) {
    // Copies the name, as refill() may erase the tag's bytes before the end tag arrives. With svg
    // and then g open, open_names_ is "svgg" and open_ends_ holds 3 and 4.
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
  // The innermost name begins where the one below it ends: with ends 3 and 4 it is the one byte
  // from 3.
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
  // The whole target is compared, so "xml-stylesheet" is a processing instruction.
  const bool decl = content.substr(0, target_size) == "xml";
  if (decl) {
    // The loop goes on after version is found, so that a bad or repeated attribute behind it still
    // fails the declaration. Those errors keep their own position, unlike the ones from fail().
    Attributes attributes(content.substr(target_size), offset_ + 2 + target_size);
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

// Steps through the doctype with st.doc as its mode, because a ">" ends it only outside quotes and
// outside the bracketed subset. The mode, quote and resume index in st carry the scan over a
// refill.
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
          st.doc = DocMode::SubsetPI;
          i += 2;
        } else if (data.substr(i, 4) == "<!--") {
          st.doc = DocMode::SubsetComment;
          i += 4;
        } else {
          // Other markup needs no mode of its own: once the "<" of "<!ENTITY" is passed, the
          // Subset scan goes on and catches its quoted literals.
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
          // With n 20 the search resumes at 18 for a comment and 19 for a processing instruction,
          // or at i if that is later.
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
  const std::string_view content = data.substr(open, gt - open);
  std::size_t k = 0;
  while (k < content.size() && detail::is_space(content[k])) ++k;
  std::size_t end = k;
  while (end < content.size() && !detail::is_space(content[end]) && content[end] != '[' && content[end] != '"' &&
         content[end] != '\'') {
    ++end;
  }
  // White space must come before the name. "<!DOCTYPE svg>" gives k 1 and end 4, so the name is
  // the 3 bytes from 10; "<!DOCTYPEsvg>" leaves k at 0 and fails.
  if (k == 0 || end == k) return fail(ErrorKind::IllFormed, "doctype without a name");
  const Step s = emit(EventKind::DocType, data.substr(0, gt + 1), open, content.size(), out);
  out.name_begin_ = open + k;
  out.name_size_ = end - k;
  return s;
}

}  // namespace xml
