/*
 * Turns template text into a flat token list with a stack of modes, since the same characters mean
 * different things in plain text, inside a mustache, in a long comment and in a raw block. run()
 * looks at the top of the stack and calls the matching lex_ method, which adds tokens and pushes
 * or pops modes. A successful list ends with Eof, even when a mustache is left open, which the
 * parser then rejects. Only long comments and raw blocks can fail here. Each token's text is a
 * view into the source, which must outlive the list.
 */
#include "lexer.hpp"

#include <unicode/properties.hpp>
#include <unicode/utf8.hpp>

namespace handlebars::detail {

// Returns a byte length rather than a flag so that callers can step over multi-byte spaces: a tab
// gives 1, U+00A0 gives 2, a letter or a malformed sequence gives 0.
std::size_t js_space_at(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r') ? 1 : 0;
  // JavaScript's white space is Unicode's without U+0085, and U+FEFF.
  const unicode::CodePoint cp = unicode::decode(s, i, unicode::Utf8Policy::Strict);
  const bool space =
      cp.well_formed && ((unicode::is_white_space(cp.value) && cp.value != U'\x85') || cp.value == U'\uFEFF');
  return space ? cp.length : 0;
}

const char* token_name(Tok type) {
  switch (type) {
    case Tok::Content: return "text";
    case Tok::Comment: return "comment";
    case Tok::OpenSexpr: return "`(`";
    case Tok::CloseSexpr: return "`)`";
    case Tok::OpenRawBlock: return "`{{{{`";
    case Tok::CloseRawBlock: return "`}}}}`";
    case Tok::EndRawBlock: return "raw block end";
    case Tok::OpenPartial: return "`{{>`";
    case Tok::OpenPartialBlock: return "`{{#>`";
    case Tok::OpenBlock: return "`{{#`";
    case Tok::OpenEndBlock: return "`{{/`";
    case Tok::Inverse: return "`{{else}}`";
    case Tok::OpenInverse: return "`{{^`";
    case Tok::OpenInverseChain: return "`{{else`";
    case Tok::OpenUnescaped: return "`{{{`";
    case Tok::Open: return "`{{`";
    case Tok::Equals: return "`=`";
    case Tok::Id: return "name";
    case Tok::Sep: return "separator";
    case Tok::CloseUnescaped: return "`}}}`";
    case Tok::Close: return "`}}`";
    case Tok::String: return "string";
    case Tok::Data: return "`@`";
    case Tok::Boolean: return "boolean";
    case Tok::Undefined: return "`undefined`";
    case Tok::Null: return "`null`";
    case Tok::Number: return "number";
    case Tok::OpenBlockParams: return "`as |`";
    case Tok::CloseBlockParams: return "`|`";
    case Tok::Invalid: return "invalid character";
    case Tok::Eof: return "end of template";
  }
  return "token";
}

namespace {

// Initial is plain text and stays at the bottom of the stack. Emu is text after an escaped `{{`,
// Mu a mustache's interior, Com a long comment and Raw the body of a raw block, stacked once per
// nesting level.
enum class State : std::uint8_t { Initial, Emu, Mu, Com, Raw };

// Characters that never belong to a name: the reference's class [\s!"#%-,\.\/;->@\[-\^`\{-~].
bool is_id_char(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (js_space_at(s, i)) return false;
  switch (c) {
    case '!':
    case '"':
    case '#':
    case '%':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '.':
    case '/':
    case ';':
    case '<':
    case '=':
    case '>':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
    case '~': return false;
    default: return true;
  }
}

class Lexer {
 public:
  explicit Lexer(std::string_view src) : s_(src) {}

  std::expected<std::vector<Token>, LexError> run() {
    std::vector<Token> out;
    states_.push_back(State::Initial);
    while (true) {
      State st = states_.back();
      bool ok = true;
      switch (st) {
        case State::Initial:
          // Only Initial and Mu may end at the end of the input. Com and Raw report an unclosed
          // construct themselves, and Emu is entered with `{{` still ahead.
          if (i_ >= s_.size()) {
            out.push_back({Tok::Eof, i_, {}, {}});
            return out;
          }
          lex_initial(out);
          break;
        case State::Emu: lex_emu(out); break;
        case State::Mu:
          if (i_ >= s_.size()) {
            out.push_back({Tok::Eof, i_, {}, {}});
            return out;
          }
          ok = lex_mu(out);
          break;
        case State::Com: ok = lex_com(out); break;
        case State::Raw: ok = lex_raw(out); break;
      }
      if (!ok) return std::unexpected(error_);
    }
  }

 private:
  bool starts(std::size_t at, std::string_view what) const { return s_.substr(at, what.size()) == what; }
  bool fail(std::string reason, std::size_t pos) {
    error_ = {std::move(reason), pos};
    return false;
  }
  void push(std::vector<Token>& out, Tok type, std::size_t start, std::size_t end, std::string value = {}) {
    out.push_back({type, start, s_.substr(start, end - start), std::move(value)});
  }
  void pop_state() {
    if (states_.size() > 1) states_.pop_back();
  }

  void lex_initial(std::vector<Token>& out) {
    std::size_t start = i_;
    std::size_t next = s_.find("{{", i_);
    if (next == std::string_view::npos) {
      i_ = s_.size();
      push(out, Tok::Content, start, i_, std::string(s_.substr(start)));
      return;
    }
    std::string_view text = s_.substr(start, next - start);
    i_ = next;
    // Two backslashes before `{{` stand for one literal backslash and a live mustache, so
    // `a\\{{b}}` gives the text `a\` and then the mustache. A single one escapes the mustache
    // instead: `a\{{b}}` gives `a`, and lex_emu() turns `{{b}}` into text. The pair must be tested
    // first, as it also ends with a single backslash.
    if (text.size() >= 2 && text.ends_with("\\\\")) {
      text.remove_suffix(1);
      states_.push_back(State::Mu);
    } else if (text.ends_with("\\")) {
      text.remove_suffix(1);
      states_.push_back(State::Emu);
    } else {
      states_.push_back(State::Mu);
    }
    if (!text.empty()) push(out, Tok::Content, start, start + text.size(), std::string(text));
  }

  // An escaped mustache: text from "{{" up to the next mustache, escaped mustache or the end.
  void lex_emu(std::vector<Token>& out) {
    std::size_t start = i_;
    // Starting two bytes in keeps the scan from stopping at the very `{{` being escaped.
    std::size_t end = start + 2;
    while (end < s_.size() && !starts(end, "{{") && !starts(end, "\\{{") && !starts(end, "\\\\{{")) ++end;
    if (end > s_.size()) end = s_.size();
    i_ = end;
    pop_state();
    push(out, Tok::Content, start, end, std::string(s_.substr(start, end - start)));
  }

  bool lex_com(std::vector<Token>& out) {
    std::size_t start = i_;
    std::size_t at = start;
    while (true) {
      // The search starts at the comment's own `{{!--`, so `{{!--}}` closes at once with the
      // dashes that opened it.
      std::size_t dash = s_.find("--", at);
      if (dash == std::string_view::npos) return fail("unclosed comment", start);
      std::size_t after = dash + 2;
      if (starts(after, "}}")) {
        i_ = after + 2;
        break;
      }
      if (starts(after, "~}}")) {
        i_ = after + 3;
        break;
      }
      // Stepping one byte, not two, catches an overlapping pair: in `---}}` the first `--` is
      // followed by `-`, the second by `}}`.
      at = dash + 1;
    }
    pop_state();
    push(out, Tok::Comment, start, i_, strip_comment(s_.substr(start, i_ - start)));
    return true;
  }

  static std::string strip_comment(std::string_view c) {
    // ^\{\{~?!-?-?  and  -?-?~?\}\}$
    std::size_t b = 2;
    if (b < c.size() && c[b] == '~') ++b;
    if (b < c.size() && c[b] == '!') ++b;
    // At most two dashes go from each end, so further dashes belong to the comment's text: `{{!---
    // a --}}` gives `- a `.
    for (int k = 0; k < 2 && b < c.size() && c[b] == '-'; ++k) ++b;
    std::size_t e = c.size() - 2;
    if (e > b && c[e - 1] == '~') --e;
    for (int k = 0; k < 2 && e > b && c[e - 1] == '-'; ++k) --e;
    return std::string(c.substr(b, e > b ? e - b : 0));
  }

  bool lex_raw(std::vector<Token>& out) {
    std::size_t start = i_;
    if (i_ >= s_.size()) return fail("unclosed raw block", start);
    // A nested raw block is plain text to the outer one, but it gets a Raw state of its own so
    // that its end tag isn't taken for the outer end.
    if (starts(i_, "{{{{") && i_ + 4 < s_.size() && s_[i_ + 4] != '/') {
      i_ += 4;
      states_.push_back(State::Raw);
      push(out, Tok::Content, start, i_, "{{{{");
      return true;
    }
    if (starts(i_, "{{{{/")) {
      std::size_t k = i_ + 5;
      while (k < s_.size() && is_id_char(s_, k)) ++k;
      if (k > i_ + 5 && starts(k, "}}}}")) {
        std::size_t end = k + 4;
        std::string name(s_.substr(i_ + 5, k - i_ - 5));
        i_ = end;
        pop_state();
        // Another Raw state below means that a nested block just ended, so its end tag is text as
        // well. Otherwise the outer block ends and the parser gets the name to compare with the
        // opening tag.
        if (states_.back() == State::Raw) {
          push(out, Tok::Content, start, end, std::string(s_.substr(start, end - start)));
        } else {
          push(out, Tok::EndRawBlock, start, end, std::move(name));
        }
        return true;
      }
    }
    // Searching from the next byte ensures progress when the current `{{{{` was neither an opening
    // nor an end tag.
    std::size_t next = s_.find("{{{{", i_ + 1);
    if (next == std::string_view::npos) return fail("unclosed raw block", start);
    i_ = next;
    push(out, Tok::Content, start, i_, std::string(s_.substr(start, i_ - start)));
    return true;
  }

  // Length of "{{" with an optional "~" at i_ (0 if none).
  std::size_t open_len() const {
    if (!starts(i_, "{{")) return 0;
    return (i_ + 2 < s_.size() && s_[i_ + 2] == '~') ? 3 : 2;
  }
  std::size_t skip_spaces(std::size_t k) const {
    while (std::size_t n = js_space_at(s_, k)) k += n;
    return k;
  }
  // `~?}}` at k: end offset or npos.
  std::size_t close_at(std::size_t k) const {
    if (k < s_.size() && s_[k] == '~') ++k;
    return starts(k, "}}") ? k + 2 : std::string_view::npos;
  }
  bool lookahead(std::size_t k) const {  // [=~}\s\/.)|]
    if (k >= s_.size()) return false;
    char c = s_[k];
    return c == '=' || c == '~' || c == '}' || c == '/' || c == '.' || c == ')' || c == '|' || js_space_at(s_, k);
  }
  bool is_word_char(std::size_t k) const {
    if (k >= s_.size()) return false;
    char c = s_[k];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  // Narrower than lookahead(): without `=`, `.`, `/` and `|`, `true=1` reads `true` as a name for
  // a hash key, and `1.b` reads `1` as a name.
  bool literal_lookahead(std::size_t k) const {  // [~}\s)]
    if (k >= s_.size()) return false;
    char c = s_[k];
    return c == '~' || c == '}' || c == ')' || js_space_at(s_, k);
  }

  // Where one opening is the start of another, the longer is tested first, so the order decides
  // the token: `{{{{` before `{{{`, `{{#>` before `{{#`, `{{else}}` before `{{else if`. Each
  // branch either moves i_ or changes the state, which keeps run() from looping forever.
  bool lex_mu(std::vector<Token>& out) {
    std::size_t start = i_;
    char c = s_[i_];
    if (c == '(') return emit(out, Tok::OpenSexpr, 1);
    if (c == ')') return emit(out, Tok::CloseSexpr, 1);
    if (starts(i_, "{{{{")) return emit(out, Tok::OpenRawBlock, 4);
    if (starts(i_, "}}}}")) {
      emit(out, Tok::CloseRawBlock, 4);
      pop_state();
      states_.push_back(State::Raw);
      return true;
    }
    if (std::size_t o = open_len()) {
      std::size_t k = start + o;
      auto at = [&](std::string_view w) { return starts(k, w); };
      if (at(">")) return emit(out, Tok::OpenPartial, o + 1);
      if (at("#>")) return emit(out, Tok::OpenPartialBlock, o + 2);
      // `{{#*` opens a decorator block; the star stays in the token's text, where the parser finds
      // it.
      if (at("#")) return emit(out, Tok::OpenBlock, o + 1 + (at("#*") ? 1 : 0));
      if (at("/")) return emit(out, Tok::OpenEndBlock, o + 1);
      if (at("^")) {
        std::size_t e = close_at(skip_spaces(k + 1));
        if (e != std::string_view::npos) {
          emit(out, Tok::Inverse, e - start);
          pop_state();
          return true;
        }
      }
      {
        std::size_t w = skip_spaces(k);
        if (starts(w, "else")) {
          std::size_t e = close_at(skip_spaces(w + 4));
          if (e != std::string_view::npos) {
            emit(out, Tok::Inverse, e - start);
            pop_state();
            return true;
          }
        }
      }
      if (at("^")) return emit(out, Tok::OpenInverse, o + 1);
      {
        std::size_t w = skip_spaces(k);
        // The word check keeps `{{elsewhere}}` out: the `w` after `else` makes it an ordinary
        // name.
        if (starts(w, "else") && !is_word_char(w + 4)) return emit(out, Tok::OpenInverseChain, w + 4 - start);
      }
      if (at("{")) return emit(out, Tok::OpenUnescaped, o + 1);
      if (at("&")) return emit(out, Tok::Open, o + 1);
      if (at("!--")) {
        // No token and no movement here: lex_com() starts again at the `{{`, so that its Comment
        // token covers the whole tag.
        pop_state();
        states_.push_back(State::Com);
        return true;
      }
      if (at("!")) {
        // Without a closing `}}` this falls through to a plain Open, and the `!` then becomes an
        // Invalid token.
        std::size_t e = s_.find("}}", k + 1);
        if (e != std::string_view::npos) {
          i_ = e + 2;
          pop_state();
          push(out, Tok::Comment, start, i_, strip_comment(s_.substr(start, i_ - start)));
          return true;
        }
      }
      return emit(out, Tok::Open, o + (at("*") ? 1 : 0));
    }
    if (c == '=') return emit(out, Tok::Equals, 1);
    if (starts(i_, "..")) return emit(out, Tok::Id, 2, "..");
    // A lone dot is a name only when something that can follow a name comes next. In `./a` it is a
    // name and `/` the separator; in `a.b` it is the separator.
    if (c == '.' && lookahead(i_ + 1)) return emit(out, Tok::Id, 1, ".");
    if (c == '.' || c == '/') return emit(out, Tok::Sep, 1);
    if (std::size_t n = js_space_at(s_, i_)) {
      i_ = skip_spaces(i_ + n);
      return true;
    }
    if (starts(i_, "}~}}")) {
      emit(out, Tok::CloseUnescaped, 4);
      pop_state();
      return true;
    }
    if (starts(i_, "}}}")) {
      emit(out, Tok::CloseUnescaped, 3);
      pop_state();
      return true;
    }
    if (std::size_t e = close_at(i_); e != std::string_view::npos) {
      emit(out, Tok::Close, e - i_);
      pop_state();
      return true;
    }
    if (c == '"' || c == '\'') {
      std::size_t end = quoted_end(i_ + 1, c);
      if (end != std::string_view::npos) {
        std::string value = unescape(s_.substr(i_ + 1, end - i_ - 1), c, c);
        return emit(out, Tok::String, end + 1 - i_, std::move(value));
      }
      return emit(out, Tok::Invalid, 1);
    }
    if (c == '@') return emit(out, Tok::Data, 1);
    for (auto [word, type] : {std::pair{std::string_view("true"), Tok::Boolean},
                              {"false", Tok::Boolean},
                              {"undefined", Tok::Undefined},
                              {"null", Tok::Null}}) {
      if (starts(i_, word) && literal_lookahead(i_ + word.size())) return emit(out, type, word.size());
    }
    {
      std::size_t k = i_;
      if (k < s_.size() && s_[k] == '-') ++k;
      std::size_t digits = k;
      while (k < s_.size() && s_[k] >= '0' && s_[k] <= '9') ++k;
      if (k > digits) {
        if (k + 1 < s_.size() && s_[k] == '.' && s_[k + 1] >= '0' && s_[k + 1] <= '9') {
          ++k;
          while (k < s_.size() && s_[k] >= '0' && s_[k] <= '9') ++k;
        }
        if (literal_lookahead(k)) return emit(out, Tok::Number, k - i_);
      }
    }
    // `as` opens block params only with white space and a `|` after it; otherwise it goes on as an
    // ordinary name.
    if (starts(i_, "as")) {
      std::size_t k = i_ + 2;
      if (js_space_at(s_, k)) {
        k = skip_spaces(k);
        if (k < s_.size() && s_[k] == '|') return emit(out, Tok::OpenBlockParams, k + 1 - i_);
      }
    }
    if (c == '|') return emit(out, Tok::CloseBlockParams, 1);
    {
      std::size_t k = i_;
      while (k < s_.size() && is_id_char(s_, k)) ++k;
      // A name running into the end of the input, as in `{{foo`, fails lookahead() and ends as
      // Invalid tokens.
      if (k > i_ && lookahead(k)) return emit(out, Tok::Id, k - i_, std::string(s_.substr(i_, k - i_)));
    }
    if (c == '[') {
      std::size_t end = quoted_end(i_ + 1, ']');
      if (end != std::string_view::npos) {
        // The brackets stay in the value so that the parser can tell `[this]` from the keyword
        // `this`.
        return emit(out, Tok::Id, end + 1 - i_, unescape(s_.substr(i_, end + 1 - i_), ']', '\\'));
      }
    }
    // One character that starts no token; a multi-byte character counts as one.
    std::size_t n = 1;
    while (i_ + n < s_.size() && unicode::is_continuation_byte(s_[i_ + n])) ++n;
    return emit(out, Tok::Invalid, n);
  }

  // End of a quoted run that starts at `k`: the first `close` not taken by a backslash escape; when
  // there is none, the reference's pattern backtracks to the last escaped one.
  std::size_t quoted_end(std::size_t k, char close) const {
    // With `"a\"b"` the escaped quote is skipped and the last one ends the string. With `"a\" }}`
    // no free quote follows, so the escaped one ends it and the value keeps its backslash: `a\`.
    std::size_t last_escaped = std::string_view::npos;
    while (k < s_.size()) {
      if (s_[k] == '\\' && k + 1 < s_.size() && s_[k + 1] == close) {
        last_escaped = k + 1;
        k += 2;
      } else if (s_[k] == close) {
        return k;
      } else {
        ++k;
      }
    }
    return last_escaped;
  }
  // Replaces a backslash before `a` or `b` by nothing.
  static std::string unescape(std::string_view text, char a, char b) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
      // Skipping the backslash leaves the next character to be copied by the line below, so an
      // escaped character is never read as an escape itself.
      if (text[k] == '\\' && k + 1 < text.size() && (text[k + 1] == a || text[k + 1] == b)) ++k;
      out += text[k];
    }
    return out;
  }

  bool emit(std::vector<Token>& out, Tok type, std::size_t len, std::string value = {}) {
    push(out, type, i_, i_ + len, std::move(value));
    i_ += len;
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::vector<State> states_;
  LexError error_;
};

}  // namespace

std::expected<std::vector<Token>, LexError> tokenize(std::string_view source) { return Lexer(source).run(); }

}  // namespace handlebars::detail
