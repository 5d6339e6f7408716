// Terminal output to styled text: the carriage-return rule, the escape grammar and SGR.
#include <algorithm>
#include <cstring>
#include <optional>

#include "styled_text/builder.hpp"
#include "styled_text/styled_string.hpp"
#include "styled_text/utf8.hpp"

namespace styled_text {

namespace detail {
struct BuilderAccess {
    static void push(StyledStringBuilder& builder, std::string_view text) { builder.push_unchecked(text); }
    static void reserve(StyledStringBuilder& builder, std::size_t text_bytes, std::size_t spans) {
        builder.reserve(text_bytes, spans);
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

// For the short distances between escape sequences a plain loop beats the call into memchr.
inline const char* find_byte_near(const char* p, const char* end, char byte) noexcept {
    const char* const near_end = end - p > 32 ? p + 32 : end;
    for (; p < near_end; ++p) {
        if (*p == byte) return p;
    }
    return p == end ? end : find_byte(p, end, byte);
}

const char* find_byte_back(const char* begin, const char* end, char byte) noexcept {
    const void* hit = ::memrchr(begin, byte, static_cast<std::size_t>(end - begin));
    return hit ? static_cast<const char*>(hit) : nullptr;
}

// The parameter text of a CSI sequence ending in "m".
struct SgrParams {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool is_sgr = false;
};

// Walks the parameters of an SGR sequence, split at ";". No text at all is one empty parameter.
class ParamCursor {
public:
    ParamCursor(const char* begin, const char* end) noexcept : p_{begin}, end_{end} {}

    bool next(std::string_view& param) noexcept {
        if (done_) return false;
        const char* semi = p_;
        while (semi < end_ && *semi != ';') ++semi;
        param = std::string_view{p_, static_cast<std::size_t>(semi - p_)};
        if (semi == end_) {
            done_ = true;
        } else {
            p_ = semi + 1;
        }
        return true;
    }

private:
    const char* p_;
    const char* end_;
    bool done_ = false;
};

// Reads a colour number: empty is 0, else an optional "+" and decimal digits up to 255. Checked left to right,
// a bad digit before an overflow at the same position.
std::optional<ParseIntError> read_u8(std::string_view text, std::uint8_t& value) noexcept {
    using Kind = ParseIntError::Kind;
    value = 0;
    if (text.empty()) return std::nullopt;
    if (text == "+" || text == "-") return ParseIntError{Kind::InvalidDigit};
    if (text.front() == '+') text.remove_prefix(1);
    unsigned result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return ParseIntError{Kind::InvalidDigit};
        result = result * 10 + static_cast<unsigned>(c - '0');
        if (result > 255) return ParseIntError{Kind::PosOverflow};
    }
    value = static_cast<std::uint8_t>(result);
    return std::nullopt;
}

class Parser {
public:
    std::optional<AnsiError> error;

    bool parse(std::string_view input) {
        const char* p = input.data();
        const char* const end = p + input.size();
        const char* next_esc = find_byte(p, end, ESC);
        const char* next_cr = find_byte(p, end, CR);
        reserve(p, end, next_esc);
        for (;;) {
            // Whole lines before the next ESC or CR show as they are: push them in one piece.
            if (next_esc < p) next_esc = find_byte(p, end, ESC);
            if (next_cr < p) next_cr = find_byte(p, end, CR);
            const char* special = next_esc < next_cr ? next_esc : next_cr;
            if (special == end) return push_plain_block(p, end);
            const char* last_lf = find_byte_back(p, special, LF);
            if (last_lf != nullptr) {
                if (!push_plain_block(p, last_lf + 1)) return false;
                p = last_lf + 1;
            }
            const char* line_end = find_byte(special, end, LF);
            if (!parse_line(p, line_end, next_cr < line_end)) return false;
            if (line_end == end) return true;
            detail::BuilderAccess::push(builder_, "\n");
            p = line_end + 1;
        }
    }

    StyledString finish() && { return std::move(builder_).build(); }

private:
    bool fail(AnsiError e) {
        error = std::move(e);
        return false;
    }

    // The text never outgrows the input, and every span closes at a style change, which needs an ESC: with that
    // room reserved the builder never reallocates, which matters for colour-heavy output.
    void reserve(const char* p, const char* end, const char* first_esc) {
        std::size_t escapes = 0;
        // Byte-sized counters in blocks keep the loop vectorised.
        for (const char* q = first_esc; q < end;) {
            const char* block_end = end - q > 255 ? q + 255 : end;
            std::uint8_t in_block = 0;
            for (; q < block_end; ++q) in_block = static_cast<std::uint8_t>(in_block + (*q == ESC));
            escapes += in_block;
        }
        detail::BuilderAccess::reserve(builder_, static_cast<std::size_t>(end - p), escapes + 1);
    }

    // Lines without ESC and CR, each but the last ending in LF.
    bool push_plain_block(const char* begin, const char* end) {
        const std::string_view block{begin, static_cast<std::size_t>(end - begin)};
        if (const auto valid = validate_utf8(block); !valid) {
            // The index counts from the start of the bad line, and a character cut by the line end is
            // incomplete there: ask again about that line alone.
            const char* bad = begin + valid.error().valid_up_to;
            const char* line_start = find_byte_back(begin, bad, LF);
            line_start = line_start ? line_start + 1 : begin;
            const char* line_end = find_byte(bad, end, LF);
            const auto line = validate_utf8({line_start, static_cast<std::size_t>(line_end - line_start)});
            return fail(AnsiError::utf8(line ? valid.error() : line.error()));
        }
        detail::BuilderAccess::push(builder_, block);
        return true;
    }

    bool push_run(const char* begin, const char* end) {
        if (begin == end) return true;
        const std::string_view run{begin, static_cast<std::size_t>(end - begin)};
        // Runs between sequences are mostly a few ASCII bytes.
        bool ascii = run.size() <= 32;
        for (std::size_t i = 0; ascii && i < run.size(); ++i) ascii = static_cast<uchar>(run[i]) < 0x80;
        if (!ascii) {
            if (const auto valid = validate_utf8(run); !valid) return fail(AnsiError::utf8(valid.error()));
        }
        detail::BuilderAccess::push(builder_, run);
        return true;
    }

    // One sequence from the ESC at `p`, with `end` as the end of what may be read. Returns what follows it, or
    // null on an error.
    [[gnu::always_inline]] const char* read_sequence(const char* p, const char* end, SgrParams& sgr) {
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
            sgr = SgrParams{p + 2, q, final_byte == 'm'};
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
        return fail(AnsiError::unrecognized_sequence(kind)), nullptr;
    }

    // Where the visible part of a line starts: a carriage return followed by content overwrites everything
    // before it; one followed by nothing or only escape sequences does not.
    const char* visible_start(const char* line, const char* end) {
        const char* seg_end = end;
        for (;;) {
            const char* cr = find_byte_back(line, seg_end, CR);
            const char* q = cr ? cr + 1 : line;
            while (q < seg_end && *q == ESC) {
                SgrParams ignored;
                q = read_sequence(q, seg_end, ignored);
                if (q == nullptr) return nullptr;
            }
            if (q < seg_end) return cr ? cr : line;
            if (cr == nullptr) return line;
            seg_end = cr;
        }
    }

    bool parse_line(const char* line, const char* end, bool has_cr) {
        const char* p = line;
        if (has_cr) {
            p = visible_start(line, end);
            if (p == nullptr) return false;
        }
        const char* run = p;
        while (p < end) {
            const char* q;
            if (has_cr) {
                q = p;
                while (q < end && *q != ESC && *q != CR) ++q;
            } else {
                q = find_byte_near(p, end, ESC);
            }
            if (q == end) break;
            if (!push_run(run, q)) return false;
            if (*q == CR) {
                p = run = q + 1;
                continue;
            }
            SgrParams sgr;
            const char* next = read_sequence(q, end, sgr);
            if (next == nullptr) return false;
            if (sgr.is_sgr && !apply_sgr(sgr.begin, sgr.end)) return false;
            p = run = next;
        }
        return push_run(run, end);
    }

    bool read_extended_color(ParamCursor& params, std::optional<ColorSpec>& color) {
        std::string_view type;
        if (!params.next(type)) return fail(AnsiError::unfinished_color());
        if (type == "5") {
            std::string_view index;
            if (!params.next(index)) return fail(AnsiError::unfinished_color());
            std::uint8_t n;
            if (auto e = read_u8(index, n)) return fail(AnsiError::invalid_color_index(*e));
            color = ColorSpec::indexed(n);
            return true;
        }
        if (type == "2") {
            std::string_view parts[3];
            for (auto& part : parts) {
                if (!params.next(part)) return fail(AnsiError::unfinished_color());
            }
            std::uint8_t rgb[3];
            for (int i = 0; i < 3; ++i) {
                if (auto e = read_u8(parts[i], rgb[i])) return fail(AnsiError::invalid_color_index(*e));
            }
            color = ColorSpec::rgb(rgb[0], rgb[1], rgb[2]);
            return true;
        }
        return fail(AnsiError::invalid_color_type(std::string{type}));
    }

    // Parameters compare by their exact text: "01" is not "1".
    bool apply_sgr(const char* begin, const char* end) {
        TextStyle style = builder_.current_style();
        ParamCursor params{begin, end};
        std::string_view param;
        while (params.next(param)) {
            switch (param.size()) {
            case 0:
                style = TextStyle{};
                break;
            case 1:
                switch (param[0]) {
                case '0': style = TextStyle{}; break;
                case '1': style.effects.insert(EffectFlags::BOLD); break;
                case '2': style.effects.insert(EffectFlags::DIMMED); break;
                case '3': style.effects.insert(EffectFlags::ITALIC); break;
                case '4': style.effects.insert(EffectFlags::UNDERLINE); break;
                case '5':
                case '6': style.effects.insert(EffectFlags::BLINK); break;
                case '7': style.effects.insert(EffectFlags::INVERT); break;
                case '8': style.effects.insert(EffectFlags::HIDDEN); break;
                case '9': style.effects.insert(EffectFlags::STRIKETHROUGH); break;
                default: break;
                }
                break;
            case 2: {
                const char tens = param[0];
                const char ones = param[1];
                if (ones < '0' || ones > '9') break;
                const auto digit = static_cast<std::uint8_t>(ones - '0');
                if (tens == '2') {
                    switch (ones) {
                    case '2': style.effects.remove(EffectFlags::BOLD | EffectFlags::DIMMED); break;
                    case '3': style.effects.remove(EffectFlags::ITALIC); break;
                    case '4': style.effects.remove(EffectFlags::UNDERLINE); break;
                    case '5': style.effects.remove(EffectFlags::BLINK); break;
                    case '7': style.effects.remove(EffectFlags::INVERT); break;
                    case '8': style.effects.remove(EffectFlags::HIDDEN); break;
                    case '9': style.effects.remove(EffectFlags::STRIKETHROUGH); break;
                    default: break;
                    }
                } else if (tens == '3' || tens == '4') {
                    std::optional<ColorSpec>& target = tens == '3' ? style.fg : style.bg;
                    if (digit <= 7) {
                        target = ColorSpec::ansi(digit);
                    } else if (digit == 8) {
                        if (!read_extended_color(params, target)) return false;
                    } else {
                        target.reset();
                    }
                } else if (tens == '9' && digit <= 7) {
                    style.fg = ColorSpec::ansi(static_cast<std::uint8_t>(digit + 8));
                }
                break;
            }
            case 3:
                if (param[0] == '1' && param[1] == '0' && param[2] >= '0' && param[2] <= '7') {
                    style.bg = ColorSpec::ansi(static_cast<std::uint8_t>(param[2] - '0' + 8));
                }
                break;
            default:
                break;
            }
        }
        builder_.set_style(style);
        return true;
    }

    StyledStringBuilder builder_;
};

}  // namespace

std::expected<StyledString, AnsiError> StyledString::from_ansi(std::string_view input) {
    Parser parser;
    if (!parser.parse(input)) return std::unexpected{std::move(*parser.error)};
    return std::move(parser).finish();
}

}  // namespace styled_text
