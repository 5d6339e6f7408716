// Terminal output to styled text: the carriage-return rule, the escape grammar and SGR.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include <sys/mman.h>
#include <unistd.h>

#include <integer/parse.hpp>
#include <unicode/utf8.hpp>

#include "styled_text/builder.hpp"
#include "styled_text/styled_string.hpp"

namespace styled_text {

namespace {

// A large output fills tens of megabytes of fresh span memory, and faulting that in 4 KiB pages costs about a
// quarter of the parse: ask for huge pages. Only a hint; where the system declines, nothing changes.
void prefer_huge_pages(const void* data, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  constexpr std::size_t worth_it = std::size_t{4} << 20;
  if (bytes < worth_it) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto from = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
  if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

// Gives pages of an input that the parse owns back to the system, a few MiB at a time, once nothing will read
// them again (they would read as zeros). Only whole pages inside the range asked for go, so the allocator's
// own bytes before and after the input stay.
class PageReleaser {
 public:
  static constexpr std::size_t STEP = std::size_t{2} << 20;

  PageReleaser() noexcept : page_{static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE))} {}

  // The bytes in [from, to) are no longer needed; `to` never moves back. Small gains wait for more unless
  // `now` is set.
  void release(const char* from, const char* to, bool now = false) noexcept {
    const std::uintptr_t first = std::max(next_, (reinterpret_cast<std::uintptr_t>(from) + page_ - 1) & ~(page_ - 1));
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(to) & ~(page_ - 1);
    if (last <= first || (!now && last - first < STEP)) return;
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    next_ = last;
  }

 private:
  std::uintptr_t page_;
  std::uintptr_t next_ = 0;
};

}  // namespace

namespace detail {
struct BuilderAccess {
  static void push(StyledStringBuilder& builder, std::string_view text) { builder.push_unchecked(text); }
  static std::string& text(StyledStringBuilder& builder) { return builder.text_storage(); }
  static void set_style(StyledStringBuilder& builder, const TextStyle& style, std::uint64_t text_end) {
    builder.set_style_at(style, text_end);
  }
  static void release_unused(StyledString& string) { StyledStringBuilder::release_unused(string); }
  static void reserve(StyledStringBuilder& builder, std::size_t text_bytes, std::size_t spans) {
    builder.reserve(text_bytes, spans);
    prefer_huge_pages(builder.span_storage(), spans * sizeof(detail::PackedSpan));
    prefer_huge_pages(builder.inner().text().data(), text_bytes);
  }
};
}  // namespace detail

namespace {

constexpr char ESC = '\x1b';
constexpr char CR = '\r';
constexpr char LF = '\n';

using uchar = unsigned char;

const char* find_byte(const char* p, const char* end, char byte) noexcept {
  const void* hit = std::memchr(p, byte, static_cast<std::size_t>(end - p));
  return hit ? static_cast<const char*>(hit) : end;
}

const char* find_byte_back(const char* begin, const char* end, char byte) noexcept {
  const void* hit = ::memrchr(begin, byte, static_cast<std::size_t>(end - begin));
  return hit ? static_cast<const char*>(hit) : nullptr;
}

struct ByteCounts {
  std::size_t escapes = 0;
  std::size_t finals = 0;
};

// How many ESC and "m" bytes a text holds, sixteen bytes at a time: a plain loop is not vectorised at -O2.
// Each lane counts in an unsigned byte, so a block of at most 255 steps is summed before a lane can wrap.
ByteCounts count_escapes_and_finals(const char* p, const char* end) noexcept {
  using Lanes = uchar __attribute__((vector_size(16)));
  constexpr std::size_t lanes = sizeof(Lanes);
  const Lanes esc = Lanes{} + static_cast<uchar>(ESC);
  const Lanes final_m = Lanes{} + static_cast<uchar>('m');
  ByteCounts counts;
  while (static_cast<std::size_t>(end - p) >= lanes) {
    const std::size_t steps = std::min<std::size_t>(static_cast<std::size_t>(end - p) / lanes, 255);
    Lanes escapes = {};
    Lanes finals = {};
    for (std::size_t k = 0; k < steps; ++k, p += lanes) {
      Lanes bytes;
      std::memcpy(&bytes, p, lanes);
      // A lane that matches compares to all ones, 255: taking that away adds one, modulo 256.
      escapes -= std::bit_cast<Lanes>(bytes == esc);
      finals -= std::bit_cast<Lanes>(bytes == final_m);
    }
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      counts.escapes += escapes[lane];
      counts.finals += finals[lane];
    }
  }
  for (; p < end; ++p) {
    counts.escapes += *p == ESC ? 1 : 0;
    counts.finals += *p == 'm' ? 1 : 0;
  }
  return counts;
}

// The parameter bytes of a control sequence, and whether it ends in "m" (SGR).
struct SgrParams {
  const char* begin = nullptr;
  const char* end = nullptr;
  bool is_sgr = false;
};

// One SGR parameter: its text, and its value when it is decimal digits (leading zeros allowed, as terminals
// read them: "01" is 1), else NOT_A_NUMBER. Values beyond every known parameter are held as TOO_LARGE.
struct Param {
  static constexpr int NOT_A_NUMBER = -1;
  static constexpr int TOO_LARGE = 1 << 20;
  std::string_view text;
  int number = NOT_A_NUMBER;
};

// Walks the parameters of an SGR sequence, split at ";". No text at all is one empty parameter.
class ParamCursor {
 public:
  ParamCursor(const char* begin, const char* end) noexcept : p_{begin}, end_{end} {}

  bool next(Param& param) noexcept {
    if (done_) return false;
    const char* q = p_;
    int value = 0;
    bool digits = true;
    for (; q < end_ && *q != ';'; ++q) {
      const auto d = static_cast<unsigned>(static_cast<uchar>(*q)) - '0';
      digits = digits && d <= 9;
      if (digits) value = std::min(value * 10 + static_cast<int>(d), Param::TOO_LARGE);
    }
    const auto len = static_cast<std::size_t>(q - p_);
    param.text = std::string_view{p_, len};
    param.number = digits && len > 0 ? value : Param::NOT_A_NUMBER;
    if (q == end_) {
      done_ = true;
    } else {
      p_ = q + 1;
    }
    return true;
  }

 private:
  const char* p_;
  const char* end_;
  bool done_ = false;
};

// Reads a colour number: empty is 0, else an optional "+" and decimal digits up to 255.
std::optional<ColorIndexError> read_u8(std::string_view text, std::uint8_t& value) noexcept {
  value = 0;
  if (text.empty()) return std::nullopt;
  const auto number = integer::parse<std::uint8_t>(text);
  if (!number) return number.error();
  value = *number;
  return std::nullopt;
}

// A colour number from a parameter; plain digits were already read while splitting.
std::optional<ColorIndexError> read_number(const Param& param, std::uint8_t& value) noexcept {
  if (param.number != Param::NOT_A_NUMBER) {
    if (param.number > 255) return ColorIndexError{ColorIndexError::Kind::PosOverflow};
    value = static_cast<std::uint8_t>(param.number);
    return std::nullopt;
  }
  return read_u8(param.text, value);
}

class Parser {
 public:
  std::optional<AnsiError> error;

  // The input to parse in place: the text is written over the input's own bytes (it never outruns the read
  // cursor), and the input's pages that were read and are not yet written over go back as the parse moves on.
  // Returns the input, now held by the builder.
  std::string_view take_over(std::string&& input) {
    std::string& text = detail::BuilderAccess::text(builder_);
    text = std::move(input);
    in_place_ = text.data();
    return text;
  }

  bool parse(std::string_view input) {
    const char* p = input.data();
    const char* const end = p + input.size();
    const char* next_esc = find_byte(p, end, ESC);
    const char* next_cr = find_byte(p, end, CR);
    reserve(p, end, next_esc);
    for (;;) {
      release_read(p);
      // Whole lines before the next ESC or CR show as they are: push them in one piece.
      if (next_esc < p) next_esc = find_byte(p, end, ESC);
      if (next_cr < p) next_cr = find_byte(p, end, CR);
      const char* special = next_esc < next_cr ? next_esc : next_cr;
      if (special == end) return push_plain_lines(p, end);
      const char* last_lf = find_byte_back(p, special, LF);
      if (last_lf != nullptr) {
        if (!push_plain_lines(p, last_lf + 1)) return false;
        p = last_lf + 1;
      }
      const char* line_end = find_byte(special, end, LF);
      if (!parse_line(p, line_end, next_cr < line_end)) return false;
      if (line_end == end) return true;
      sync_style();
      push("\n");
      p = line_end + 1;
    }
  }

  StyledString finish() && {
    if (in_place_ != nullptr) {
      std::string& text = detail::BuilderAccess::text(builder_);
      const char* tail = text.data() + written_ + 1;
      const char* room_end = text.data() + text.capacity() + 1;
      text.resize(written_);
      release_.release(tail, room_end, true);
    }
    StyledString string = std::move(builder_).build();
    detail::BuilderAccess::release_unused(string);
    return string;
  }

 private:
  bool fail(AnsiError e) {
    error = std::move(e);
    return false;
  }

  // SGR sequences change `style_` only; the builder hears of it when text follows. Several changes in a row
  // thus cost one style change, and a change back to the current style costs none, with the same result.
  void sync_style() {
    if (style_ == builder_.current_style()) return;
    if (in_place_ != nullptr) {
      detail::BuilderAccess::set_style(builder_, style_, written_);
    } else {
      builder_.set_style(style_);
    }
  }

  void push(std::string_view run) {
    if (in_place_ != nullptr) {
      std::memmove(in_place_ + written_, run.data(), run.size());
      written_ += run.size();
    } else {
      detail::BuilderAccess::push(builder_, run);
    }
  }

  // Everything before `p` has been read for the last time.
  void release_read(const char* p) {
    if (in_place_ != nullptr) release_.release(in_place_ + written_, p);
  }

  // The text never outgrows the input, and every span closes at a style change, which only an SGR sequence
  // makes: with that room reserved the builder never reallocates, which matters for colour-heavy output. Each
  // SGR sequence has an ESC and a final "m" of its own, so the fewer of the two bounds their number; other
  // sequences (cursor movement, erasing, titles) thus reserve nothing, and what stays unused is given back.
  void reserve(const char* p, const char* end, const char* first_esc) {
    const ByteCounts counts = count_escapes_and_finals(first_esc, end);
    const std::size_t text_bytes = in_place_ != nullptr ? 0 : static_cast<std::size_t>(end - p);
    detail::BuilderAccess::reserve(builder_, text_bytes, std::min(counts.escapes, counts.finals) + 1);
  }

  // Lines without ESC and CR, in pieces of whole lines so that an owned input is given back as it is copied.
  bool push_plain_lines(const char* begin, const char* end) {
    while (static_cast<std::size_t>(end - begin) > PageReleaser::STEP) {
      const char* lf = find_byte_back(begin, begin + PageReleaser::STEP, LF);
      if (lf == nullptr) break;
      if (!push_plain_block(begin, lf + 1)) return false;
      begin = lf + 1;
      release_read(begin);
    }
    return push_plain_block(begin, end);
  }

  // Lines without ESC and CR, each but the last ending in LF.
  bool push_plain_block(const char* begin, const char* end) {
    const std::string_view block{begin, static_cast<std::size_t>(end - begin)};
    if (const auto valid = unicode::validate_utf8(block); !valid) {
      // The index counts from the start of the bad line, and a character cut by the line end is
      // incomplete there: ask again about that line alone.
      const char* bad = begin + valid.error().valid_up_to;
      const char* line_start = find_byte_back(begin, bad, LF);
      line_start = line_start ? line_start + 1 : begin;
      const char* line_end = find_byte(bad, end, LF);
      const auto line = unicode::validate_utf8({line_start, static_cast<std::size_t>(line_end - line_start)});
      return fail(AnsiError::utf8(line ? valid.error() : line.error()));
    }
    if (block.empty()) return true;
    sync_style();
    push(block);
    return true;
  }

  // `ascii` tells that the scan that found the run's end saw no byte above 0x7F.
  bool push_run(const char* begin, const char* end, bool ascii) {
    if (begin == end) return true;
    const std::string_view run{begin, static_cast<std::size_t>(end - begin)};
    if (!ascii) {
      if (const auto valid = unicode::validate_utf8(run); !valid) return fail(AnsiError::utf8(valid.error()));
    }
    sync_style();
    push(run);
    return true;
  }

  // The next ESC (or CR, when the line has one) from `p`; `ascii` says whether the bytes passed were all
  // ASCII, which is known only for the short distances scanned here byte by byte.
  template <bool StopAtCr>
  static const char* find_run_end(const char* p, const char* end, bool& ascii) noexcept {
    const char* const near_end = end - p > 32 ? p + 32 : end;
    unsigned seen = 0;
    for (; p < near_end; ++p) {
      const char c = *p;
      if (c == ESC || (StopAtCr && c == CR)) break;
      seen |= static_cast<uchar>(c);
    }
    ascii = seen < 0x80;
    if (p < near_end || p == end) return p;
    ascii = false;
    if constexpr (StopAtCr) {
      while (p < end && *p != ESC && *p != CR) ++p;
      return p;
    } else {
      return find_byte(p, end, ESC);
    }
  }

  // One sequence from the ESC at `p`, with `end` as the end of what may be read. Returns what follows it, or
  // null on an error.
  [[gnu::always_inline]] const char* read_sequence(const char* p, const char* end, SgrParams& params) {
    if (p + 1 == end) return fail(AnsiError::unfinished_sequence()), nullptr;
    const auto kind = static_cast<uchar>(p[1]);
    if (kind == '[') {
      const char* q = p + 2;
      while (q < end && static_cast<uchar>(*q) >= 0x20 && static_cast<uchar>(*q) <= 0x3F) ++q;
      if (q == end) return fail(AnsiError::unfinished_sequence()), nullptr;
      const auto final_byte = static_cast<uchar>(*q);
      if (final_byte < 0x40 || final_byte > 0x7E) {
        return fail(AnsiError::invalid_sgr_final_byte(final_byte)), nullptr;
      }
      params = SgrParams{p + 2, q, final_byte == 'm'};
      return q + 1;
    }
    if (kind == ']') {
      // An operating-system command runs to BEL or ESC "\".
      for (const char* q = p + 2; q < end; ++q) {
        if (*q == '\x07') return q + 1;
        if (*q != ESC) continue;
        if (q + 1 == end) break;
        if (q[1] == '\\') return q + 2;
        return fail(AnsiError::unrecognized_sequence(static_cast<uchar>(q[1]))), nullptr;
      }
      return fail(AnsiError::unfinished_sequence()), nullptr;
    }
    // Selecting ASCII as the G0 or G1 character set changes nothing here; `tput sgr0` writes it before its reset.
    // Other designations are not read.
    if ((kind == '(' || kind == ')') && end - p > 2 && p[2] == 'B') return p + 3;
    return fail(AnsiError::unrecognized_sequence(kind)), nullptr;
  }

  // Reads the escape sequences at the start of a segment, without applying any. Returns where they end, or
  // null on an error.
  const char* skip_leading_sequences(const char* p, const char* end) {
    while (p < end && *p == ESC) {
      SgrParams ignored;
      p = read_sequence(p, end, ignored);
      if (p == nullptr) return nullptr;
    }
    return p;
  }

  // Where the visible part of a line starts: a carriage return followed by content overwrites everything
  // before it; one followed by nothing or only escape sequences does not.
  const char* visible_start(const char* line, const char* end) {
    const char* seg_end = end;
    for (;;) {
      const char* cr = find_byte_back(line, seg_end, CR);
      const char* q = skip_leading_sequences(cr ? cr + 1 : line, seg_end);
      if (q == nullptr) return nullptr;
      if (q < seg_end) return cr ? cr : line;
      if (cr == nullptr) return line;
      seg_end = cr;
    }
  }

  // A line without CR is one segment, inspected like any other before the main scan: its leading sequences
  // are all read before the first of them is applied, so that an error in the grammar of a later one comes
  // before the wrong colour of an earlier one. The SGR sequences read are then applied without reading them
  // again, unless there were more than a few; returns where the main scan goes on, or null on an error.
  const char* apply_leading_sequences(const char* line, const char* end) {
    constexpr std::size_t kept_at_most = 4;
    SgrParams kept[kept_at_most];
    std::size_t count = 0;
    const char* p = line;
    while (p < end && *p == ESC) {
      SgrParams params;
      p = read_sequence(p, end, params);
      if (p == nullptr) return nullptr;
      if (params.is_sgr && count++ < kept_at_most) kept[count - 1] = params;
    }
    if (count > kept_at_most) return line;
    for (std::size_t i = 0; i < count; ++i) {
      if (!apply_sgr(kept[i].begin, kept[i].end)) return nullptr;
    }
    return p;
  }

  bool parse_line(const char* line, const char* end, bool has_cr) {
    const char* p = line;
    if (has_cr) {
      p = visible_start(line, end);
      if (p == nullptr) return false;
    } else if (*line == ESC) {
      p = apply_leading_sequences(line, end);
      if (p == nullptr) return false;
    }
    bool ascii = true;
    while (p < end) {
      const char* q = has_cr ? find_run_end<true>(p, end, ascii) : find_run_end<false>(p, end, ascii);
      if (!push_run(p, q, ascii)) return false;
      if (q == end) return true;
      if (*q == CR) {
        p = q + 1;
        continue;
      }
      SgrParams params;
      const char* next = read_sequence(q, end, params);
      if (next == nullptr) return false;
      if (params.is_sgr && !apply_sgr(params.begin, params.end)) return false;
      p = next;
    }
    return true;
  }

  bool read_extended_color(ParamCursor& params, std::optional<ColorSpec>& color) {
    Param type;
    if (!params.next(type)) return fail(AnsiError::unfinished_color());
    if (type.text == "5") {
      Param index;
      if (!params.next(index)) return fail(AnsiError::unfinished_color());
      std::uint8_t n;
      if (auto e = read_number(index, n)) return fail(AnsiError::invalid_color_index(*e));
      // Normalised here, as the builder would, so that the parser's style compares with the builder's.
      color = normalize_color(ColorSpec::indexed(n));
      return true;
    }
    if (type.text == "2") {
      Param parts[3];
      for (auto& part : parts) {
        if (!params.next(part)) return fail(AnsiError::unfinished_color());
      }
      std::uint8_t rgb[3];
      for (int i = 0; i < 3; ++i) {
        if (auto e = read_number(parts[i], rgb[i])) return fail(AnsiError::invalid_color_index(*e));
      }
      color = ColorSpec::rgb(rgb[0], rgb[1], rgb[2]);
      return true;
    }
    return fail(AnsiError::invalid_color_type(std::string{type.text}));
  }

  // Parameters are read as numbers, as terminals read them ("01" is 1); what is no known number is passed over.
  // Inlined at both call sites (a line's leading sequences, the main scan): a call costs a few percent on
  // colour-heavy output.
  [[gnu::always_inline]] bool apply_sgr(const char* begin, const char* end) {
    TextStyle& style = style_;
    ParamCursor params{begin, end};
    Param param;
    while (params.next(param)) {
      const int n = param.number;
      if (param.text.empty() || n == 0) {
        style = TextStyle{};
        continue;
      }
      switch (n) {
        case 1: style.effects.insert(EffectFlags::BOLD); break;
        case 2: style.effects.insert(EffectFlags::DIMMED); break;
        case 3: style.effects.insert(EffectFlags::ITALIC); break;
        case 4: style.effects.insert(EffectFlags::UNDERLINE); break;
        case 5:
        case 6: style.effects.insert(EffectFlags::BLINK); break;
        case 7: style.effects.insert(EffectFlags::INVERT); break;
        case 8: style.effects.insert(EffectFlags::HIDDEN); break;
        case 9: style.effects.insert(EffectFlags::STRIKETHROUGH); break;
        case 22: style.effects.remove(EffectFlags::BOLD | EffectFlags::DIMMED); break;
        case 23: style.effects.remove(EffectFlags::ITALIC); break;
        case 24: style.effects.remove(EffectFlags::UNDERLINE); break;
        case 25: style.effects.remove(EffectFlags::BLINK); break;
        case 27: style.effects.remove(EffectFlags::INVERT); break;
        case 28: style.effects.remove(EffectFlags::HIDDEN); break;
        case 29: style.effects.remove(EffectFlags::STRIKETHROUGH); break;
        case 38:
          if (!read_extended_color(params, style.fg)) return false;
          break;
        case 39: style.fg.reset(); break;
        case 48:
          if (!read_extended_color(params, style.bg)) return false;
          break;
        case 49: style.bg.reset(); break;
        default:
          if (n >= 30 && n <= 37) {
            style.fg = ColorSpec::ansi(static_cast<std::uint8_t>(n - 30));
          } else if (n >= 40 && n <= 47) {
            style.bg = ColorSpec::ansi(static_cast<std::uint8_t>(n - 40));
          } else if (n >= 90 && n <= 97) {
            style.fg = ColorSpec::ansi(static_cast<std::uint8_t>(n - 90 + 8));
          } else if (n >= 100 && n <= 107) {
            style.bg = ColorSpec::ansi(static_cast<std::uint8_t>(n - 100 + 8));
          }
          break;
      }
    }
    return true;
  }

  // Where the text is written in place (the input's first byte), and how much of it there is.
  char* in_place_ = nullptr;
  std::uint64_t written_ = 0;
  PageReleaser release_;
  // The style that SGR sequences have set so far (normalised); see sync_style.
  TextStyle style_;
  StyledStringBuilder builder_;
};

}  // namespace

namespace {

// The one place a parser runs, so that it is compiled (and inlined) once. An owned input is parsed in place.
std::expected<StyledString, AnsiError> parse_ansi(std::string_view input, std::string* owned) {
  Parser parser;
  if (owned != nullptr) input = parser.take_over(std::move(*owned));
  if (!parser.parse(input)) return std::unexpected{std::move(*parser.error)};
  return std::move(parser).finish();
}

}  // namespace

std::expected<StyledString, AnsiError> StyledString::from_ansi(std::string_view input) {
  return parse_ansi(input, nullptr);
}

std::expected<StyledString, AnsiError> StyledString::from_owned_ansi(std::string&& input) {
  return parse_ansi({}, &input);
}

}  // namespace styled_text
