/*
 * Turns template text into the syntax tree that is rendered. `parse` runs three passes in a fixed
 * order: Parser builds the raw tree from tokens, WhitespaceControl trims text around tags, and
 * Finisher tidies the nodes and numbers the lookup sites. Parser keeps a stack of open blocks
 * whose top says where the next statement goes, and a second stack of the block parameters in
 * scope. The first error stops parsing and is the one returned. Bodies of loaded templates skip
 * the first two passes and enter through `finish_body` once they are built.
 */
#include "parser.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>

#include <json/number_text.hpp>
#include <json/writer.hpp>
#include <unicode/utf8.hpp>
#include "lexer.hpp"
#include "source_position.hpp"

namespace handlebars::detail {

namespace {

// Looks at fixed places: the third character of the opening text and the third from the end of the
// closing text. "{{~" and "~}}" both give true, "{{" and "}}" are too short and give false.
// Comments pass their whole tag as both arguments.
StripFlags strip_flags(std::string_view open, std::string_view close) {
  return {open.size() > 2 && open[2] == '~', close.size() >= 3 && close[close.size() - 3] == '~'};
}

// Whether a path text reads as scoped (`./x`, `this.x`): /^\.|this\b/.
bool is_scoped(std::string_view original) {
  if (!original.empty() && original[0] == '.') return true;
  // Nothing is asked of the character before the match, as in the regex: "athis" is scoped, while
  // "thisx" is not because a word character follows. The search goes on after a failed match,
  // since a later one may still qualify.
  for (std::size_t at = original.find("this"); at != std::string_view::npos; at = original.find("this", at + 1)) {
    std::size_t after = at + 4;
    if (after >= original.size()) return true;
    char c = original[after];
    bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!word) return true;
  }
  return false;
}

}  // namespace

// Classifies a path segment once, at compile time. "12" becomes index 12 and "0" index 0, but
// "012" stays a plain name. At most 18 digits are taken, which fit 64 bits, so `stoull` cannot
// throw. The name is kept in either case.
Segment make_segment(std::string name) {
  Segment seg;
  seg.is_length = std::string_view(name) == "length";
  if (!name.empty() && name.size() <= 18 &&
      std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      (name.size() == 1 || name[0] != '0')) {
    seg.is_index = true;
    seg.index = std::stoull(name);
  }
  seg.name = std::move(name);
  return seg;
}

namespace {

// "[a b]" becomes "a b" and "[]" becomes empty; a lone "[" is left as it is. `path` compares the
// result with the input to learn whether a segment was bracketed.
std::string strip_brackets(const std::string& id) {
  if (id.size() >= 2 && id.front() == '[' && id.back() == ']') return id.substr(1, id.size() - 2);
  return id;
}

// A number literal's text as the reference writes it back (`Number(text) + ''`).
std::string number_literal_text(const json::Value& value) {
  if (value.is_integer()) return json::to_json_text(value);
  std::string out = json::double_text(value.as_double());
  // JavaScript prints a whole number without a fraction, so the literal 2.0 reads "2".
  if (out.ends_with(".0")) out.resize(out.size() - 2);
  return out;
}

// Chain is a link made by `{{else name}}`; it lies above the block it continues and has no closing
// tag of its own. Inverted is a block opened with `{{^name}}`, whose body is collected as the main
// program and moved to the inverse when it closes.
enum class FrameType { Root, Block, Inverted, PartialBlock, Inline, Chain };

// A block that has been opened and not yet closed. `program` points to a heap object owned by a
// node, so it survives the frame being moved when the stack grows.
struct Frame {
  FrameType type;
  Node node;                   // the block being built (unused for Root)
  // Points into the body of the parent's chained inverse. That body holds this one node and
  // receives no more while the frame exists, so the pointer stays valid.
  Node* chain_node = nullptr;  // Chain frames: the node inside the parent's chained inverse
  Program* program;            // where statements go now
  bool in_inverse = false;
  bool pushed_bp = false;
  std::string open_name;
  StripFlags chain_strip;  // Chain frames: strip flags of their `{{else name}}` tag
};

// Recursive descent for expressions, an explicit stack for blocks. An object parses one source,
// and both the source and the name must outlive it, as only references to them are kept.
class Parser {
 public:
  Parser(std::string_view source, const std::string& name) : src_(source), name_(name) {}

  std::expected<std::unique_ptr<Program>, CompileError> run() {
    auto tokens = tokenize(src_);
    if (!tokens) return std::unexpected(error_at(tokens.error().reason, tokens.error().pos));
    toks_ = std::move(*tokens);
    auto root = std::make_unique<Program>();
    frames_.push_back(Frame{FrameType::Root, Node{}, nullptr, root.get(), false, false, {}, {}});
    // A statement that fails leaves its frames half done; that is harmless because `ok_` ends the
    // loop and the tree is dropped.
    while (ok_) {
      const Token& t = peek();
      if (t.type == Tok::Eof) break;
      statement();
    }
    if (!ok_) return std::unexpected(*error_);
    if (frames_.size() > 1) {
      // Chain frames carry neither a name nor an offset, so an unclosed chain is reported at the
      // block that began it.
      const Frame& open = frames_.back().type == FrameType::Chain ? outer_of_chain() : frames_.back();
      return std::unexpected(CompileError(fmt::format("unclosed block `{}`", open.open_name), loc(open.node.offset)));
    }
    return root;
  }

 private:
  // ----- tokens and errors -----
  const Token& peek(std::size_t ahead = 0) const {
    // Looking past the end gives the last token again, and `take` does not step beyond it either.
    // The token list must not be empty, or `size() - 1` would wrap round.
    std::size_t k = std::min(at_ + ahead, toks_.size() - 1);
    return toks_[k];
  }
  // The reference stays valid across later calls because the token list does not change after
  // `run` fills it; callers rely on this when they hold the opening tag while parsing the rest.
  const Token& take() {
    const Token& t = toks_[std::min(at_, toks_.size() - 1)];
    if (at_ < toks_.size() - 1) ++at_;
    return t;
  }
  Location loc(Offset offset) const {
    const LineColumn at = line_column(src_, offset);
    return Location{name_, at.line, at.column};
  }
  CompileError error_at(std::string reason, std::size_t offset) const {
    return CompileError(std::move(reason), loc(offset));
  }
  // Only the first failure is recorded. Later ones are mostly consequences of it, and their line
  // and column are not even counted.
  void fail(std::string reason, std::size_t offset) {
    if (ok_) error_.emplace(error_at(std::move(reason), offset));
    ok_ = false;
  }
  void unexpected(const Token& t, std::string_view wanted) {
    if (wanted.empty()) {
      fail(fmt::format("unexpected {}", token_name(t.type)), t.pos);
    } else {
      fail(fmt::format("expected {}, found {}", wanted, token_name(t.type)), t.pos);
    }
  }
  // Checks without consuming: on success the caller still has to take the token.
  bool expect(Tok type, std::string_view wanted) {
    if (peek().type != type) {
      unexpected(peek(), wanted);
      return false;
    }
    return true;
  }
  static Offset pos_of(const Token& t) { return t.pos; }

  // ----- expressions -----
  static bool starts_param(Tok t) {
    return t == Tok::Id || t == Tok::Data || t == Tok::String || t == Tok::Number || t == Tok::Boolean ||
           t == Tok::Undefined || t == Tok::Null || t == Tok::OpenSexpr;
  }

  // Reads segments joined by separators. `../a.[b c].0` gives depth 1, the parts "a", "b c" and
  // "0", and the original text "../a.b c.0". For a data path the caller has already taken the `@`.
  ExprPtr path(bool data, std::size_t start_offset) {
    auto e = std::make_unique<Expr>();
    e->kind = ExprKind::Path;
    e->offset = start_offset;
    e->data = data;
    std::string original = data ? "@" : "";
    bool first = true;
    while (true) {
      std::string sep;
      if (!first) {
        if (peek().type != Tok::Sep) break;
        // The reference takes "a.1" for a number token; a plain index is read as a segment here.
        const Token& after = peek(1);
        bool digits = after.type == Tok::Number &&
                      std::all_of(after.text.begin(), after.text.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (after.type != Tok::Id && !digits) {
          // The separator is taken first so that the error names and locates the token after it.
          take();
          unexpected(peek(), "a name");
          return nullptr;
        }
        sep = std::string(take().text);
      } else if (peek().type != Tok::Id) {
        unexpected(peek(), "a name");
        return nullptr;
      }
      const Token& id = take();
      std::string raw = id.type == Tok::Id ? id.value : std::string(id.text);
      std::string part = strip_brackets(raw);
      bool literal = raw != part;
      original += sep + part;
      // Brackets make a segment literal, so `[..]` is a field with that name. Unbracketed, `..`
      // raises the depth and `.` and `this` add nothing; all three must come before the first
      // named segment, so `a/../b` fails with "invalid path: a/..".
      if (!literal && (part == ".." || part == "." || part == "this")) {
        if (!e->parts.empty()) {
          fail(fmt::format("invalid path: {}", original), id.pos);
          return nullptr;
        }
        if (part == "..") ++e->depth;
      } else {
        e->parts.push_back(make_segment(std::move(part)));
      }
      first = false;
    }
    e->original = std::move(original);
    e->scoped = is_scoped(e->original);
    resolve_block_param(*e);
    return e;
  }

  // Looks up the first segment in the block parameters, innermost block first, so an inner name
  // hides an outer one. Inside `{{#each a as |x i|}}{{#with b as |y|}}`, the name `i` is missing
  // from [y] and found in [x i]: bp_depth 1, bp_index 1. Blocks that declare no parameters are not
  // on the stack and do not count.
  void resolve_block_param(Expr& e) {
    if (e.depth != 0 || e.scoped || e.parts.empty()) return;
    const std::string& name = e.parts[0].name;
    for (std::size_t d = 0; d < bp_stack_.size(); ++d) {
      const auto& names = *bp_stack_[bp_stack_.size() - 1 - d];
      auto it = std::find(names.begin(), names.end(), name);
      if (it != names.end()) {
        e.bp_depth = static_cast<int>(d);
        e.bp_index = static_cast<int>(it - names.begin());
        return;
      }
    }
  }

  ExprPtr literal(const Token& t) {
    auto e = std::make_unique<Expr>();
    e->kind = ExprKind::Literal;
    e->offset = pos_of(t);
    switch (t.type) {
      case Tok::String:
        e->literal = json::Value(t.value);
        e->original = t.value;
        break;
      case Tok::Number: {
        std::string_view text = t.text;
        const char* b = text.data();
        const char* end = b + text.size();
        std::uint64_t u = 0;
        std::int64_t i = 0;
        double d = 0;
        bool integral = text.find('.') == std::string_view::npos;
        // Tries the narrowest fitting form first: unsigned, then signed, then double.
        // 18446744073709551615 still fits unsigned; one more overflows both integer forms and
        // becomes a double. A number too large for a finite double is an error.
        if (integral && text[0] != '-' && std::from_chars(b, end, u).ec == std::errc{}) {
          e->literal = json::Value(u);
        } else if (integral && std::from_chars(b, end, i).ec == std::errc{}) {
          e->literal = json::Value(i);
        } else if (auto r = std::from_chars(b, end, d); r.ec == std::errc{} && std::isfinite(d)) {
          e->literal = json::Value(d);
        } else {
          fail(fmt::format("number out of range: {}", text), t.pos);
          return nullptr;
        }
        // The text is rebuilt from the value, so `1.50` used as a name reads "1.5".
        e->original = number_literal_text(e->literal);
        break;
      }
      case Tok::Boolean:
        e->literal = json::Value(t.text == "true");
        e->original = std::string(t.text);
        break;
      case Tok::Null: e->original = "null"; break;
      default:
        e->undefined = true;
        e->original = "undefined";
        break;
    }
    return e;
  }

  // helperName: a path, a data path or a literal.
  ExprPtr helper_name() {
    const Token& t = peek();
    switch (t.type) {
      case Tok::Id: return path(false, t.pos);
      case Tok::Data: {
        // The path starts at the `@`, whose token `t` still refers to after it has been taken.
        take();
        return path(true, t.pos);
      }
      case Tok::String:
      case Tok::Number:
      case Tok::Boolean:
      case Tok::Undefined:
      case Tok::Null: return literal(take());
      default: unexpected(t, "a name"); return nullptr;
    }
  }

  ExprPtr param() {
    if (peek().type == Tok::OpenSexpr) return sexpr();
    return helper_name();
  }

  // The depth counter bounds the recursion through `param`, since subexpressions can nest as
  // arguments without limit. It is not lowered on the failing returns, as parsing ends there.
  ExprPtr sexpr() {
    const Token& open = take();
    if (++expr_depth_ > MAX_EXPR_NESTING) {
      fail("subexpressions nested too deeply", open.pos);
      return nullptr;
    }
    auto e = std::make_unique<Expr>();
    e->kind = ExprKind::SubExpr;
    e->offset = pos_of(open);
    e->call = std::make_unique<Call>();
    if (!call_body(*e->call, true)) return nullptr;
    if (!expect(Tok::CloseSexpr, "`)`")) return nullptr;
    take();
    --expr_depth_;
    e->head_kind = classify(*e->call, true);
    return e;
  }

  // Turns a literal head into a path of one segment named by its text, as the reference does.
  static void literal_head_to_path(Call& call) {
    if (!call.head || call.head->kind != ExprKind::Literal) return;
    auto& h = *call.head;
    h.kind = ExprKind::Path;
    h.parts.clear();
    h.parts.push_back(make_segment(h.original));
    h.literal = json::Value();
    h.undefined = false;
  }

  // head param* hash?
  bool call_body(Call& call, bool head_is_helper) {
    call.head = helper_name();
    if (!call.head) return false;
    if (head_is_helper) literal_head_to_path(call);
    return params_and_hash(call);
  }

  bool params_and_hash(Call& call) {
    while (ok_) {
      const Token& t = peek();
      // Two tokens of lookahead tell `key=value` from a positional path, as both begin with a
      // name.
      if (t.type == Tok::Id && peek(1).type == Tok::Equals) {
        std::string key = strip_brackets(t.value);
        take();
        take();
        if (!starts_param(peek().type)) {
          unexpected(peek(), "a value");
          return false;
        }
        ExprPtr value = param();
        if (!value) return false;
        call.hash.push_back(HashPair{std::move(key), std::move(value)});
        continue;
      }
      // Positional arguments must come before the hash. One that follows it ends the loop and is
      // then reported by the caller, which expects the closing token.
      if (!call.hash.empty() || !starts_param(t.type)) break;
      ExprPtr p = param();
      if (!p) return false;
      call.params.push_back(std::move(p));
    }
    // By key; of a key given twice, the last value.
    std::stable_sort(call.hash.begin(), call.hash.end(),
                     [](const HashPair& a, const HashPair& b) { return a.key < b.key; });
    std::size_t kept = 0;
    // Stable sorting keeps equal keys in source order, so an entry is dropped when the next one
    // has the same key. `b=1 a=2 b=3` sorts to a=2, b=1, b=3; b=1 is skipped, b=3 moves to slot 1
    // and the list is cut to 2. The test `kept != i` avoids moving an entry onto itself.
    for (std::size_t i = 0; i < call.hash.size(); ++i) {
      if (i + 1 < call.hash.size() && call.hash[i].key == call.hash[i + 1].key) continue;
      if (kept != i) call.hash[kept] = std::move(call.hash[i]);
      ++kept;
    }
    call.hash.resize(kept);
    return ok_;
  }

  bool block_params(std::vector<std::string>& names) {
    if (peek().type != Tok::OpenBlockParams) return true;
    take();
    while (peek().type == Tok::Id) names.push_back(strip_brackets(take().value));
    if (names.empty()) {
      unexpected(peek(), "a block parameter name");
      return false;
    }
    if (!expect(Tok::CloseBlockParams, "`|`")) return false;
    take();
    return true;
  }

  // `{{foo}}` is Ambiguous, `{{foo 1}}` and `{{a.b x=1}}` are Helper, `{{a.b}}` and `{{@index}}`
  // are Simple. A single name that is a block parameter is Simple even with arguments or in a
  // subexpression, so it hides a helper of that name. The head must already be resolved.
  HeadKind classify(const Call& call, bool is_sexpr) const {
    const Expr& head = *call.head;
    bool simple = head.simple_id();
    bool block_param = simple && head.bp_index >= 0;
    bool helper = !block_param && (is_sexpr || !call.params.empty() || !call.hash.empty());
    bool eligible = !block_param && (helper || simple);
    if (helper) return HeadKind::Helper;
    if (eligible) return HeadKind::Ambiguous;
    return HeadKind::Simple;
  }

  // ----- statements -----
  Program& current() { return *frames_.back().program; }

  const Frame& outer_of_chain() const {
    for (std::size_t k = frames_.size(); k-- > 0;)
      if (frames_[k].type != FrameType::Chain) return frames_[k];
    return frames_.front();
  }

  void statement() {
    const Token& t = peek();
    switch (t.type) {
      case Tok::Content: {
        Node n;
        n.kind = NodeKind::Content;
        n.offset = pos_of(t);
        n.value = t.value;
        // Whitespace control edits `value` but judges lines by `original`, so what one tag strips
        // does not change what its neighbours see.
        n.original = t.value;
        take();
        current().body.push_back(std::move(n));
        return;
      }
      case Tok::Comment: {
        Node n;
        n.kind = NodeKind::Comment;
        n.offset = pos_of(t);
        n.strip = strip_flags(t.text, t.text);
        take();
        current().body.push_back(std::move(n));
        return;
      }
      case Tok::Open:
      case Tok::OpenUnescaped: return mustache();
      case Tok::OpenPartial: return partial();
      case Tok::OpenPartialBlock:
      case Tok::OpenBlock:
      case Tok::OpenInverse: return open_block();
      case Tok::OpenRawBlock: return raw_block();
      case Tok::Inverse: return inverse();
      case Tok::OpenInverseChain: return inverse_chain();
      case Tok::OpenEndBlock: return close_block();
      default: unexpected(t, ""); return;
    }
  }

  void mustache() {
    const Token& open = take();
    Node n;
    n.kind = NodeKind::Mustache;
    n.offset = pos_of(open);
    if (open.text.find('*') != std::string_view::npos) {
      fail("decorators are not supported (only `{{#*inline}}` blocks)", open.pos);
      return;
    }
    // The character that decides on escaping follows an optional `~`: index 3 for "{{~{" and
    // "{{~&", index 2 for "{{{" and "{{&". For a plain "{{~" index 2 is the `~` itself, which
    // leaves escaping on.
    char flag = open.text.size() > 3 ? open.text[3] : open.text.size() > 2 ? open.text[2] : '\0';
    n.escaped = flag != '{' && flag != '&';
    if (!call_body(n.call, true)) return;
    Tok want = open.type == Tok::OpenUnescaped ? Tok::CloseUnescaped : Tok::Close;
    if (!expect(want, want == Tok::Close ? "`}}`" : "`}}}`")) return;
    const Token& close = take();
    n.strip = strip_flags(open.text, close.text);
    n.head_kind = classify(n.call, false);
    current().body.push_back(std::move(n));
  }

  // Unlike other heads, a partial's name may be a subexpression, so that it can be computed while
  // rendering.
  bool partial_name(Call& call) {
    if (peek().type == Tok::OpenSexpr) {
      call.head = sexpr();
      return call.head != nullptr;
    }
    call.head = helper_name();
    return call.head != nullptr;
  }

  void partial() {
    const Token& open = take();
    Node n;
    n.kind = NodeKind::Partial;
    n.offset = pos_of(open);
    if (!partial_name(n.call) || !params_and_hash(n.call)) return;
    if (n.call.params.size() > 1) {
      fail(fmt::format("unsupported number of partial arguments: {}", n.call.params.size()), open.pos);
      return;
    }
    if (!expect(Tok::Close, "`}}`")) return;
    n.strip = strip_flags(open.text, take().text);
    current().body.push_back(std::move(n));
  }

  static std::string name_text(const Expr& e) { return e.kind == ExprKind::SubExpr ? std::string() : e.original; }

  void open_block() {
    const Token& open = take();
    // The root frame counts as one, so exactly MAX_SYNTAX_NESTING blocks can be open at once.
    // Links of an else chain take up frames too.
    if (frames_.size() > MAX_SYNTAX_NESTING) {
      fail("blocks nested too deeply", open.pos);
      return;
    }
    Frame f{FrameType::Block, Node{}, nullptr, nullptr, false, false, {}, {}};
    Node& n = f.node;
    n.offset = pos_of(open);
    std::vector<std::string> bps;
    if (open.type == Tok::OpenPartialBlock) {
      f.type = FrameType::PartialBlock;
      n.kind = NodeKind::PartialBlock;
      if (!partial_name(n.call) || !params_and_hash(n.call)) return;
      if (n.call.params.size() > 1) {
        fail(fmt::format("unsupported number of partial arguments: {}", n.call.params.size()), open.pos);
        return;
      }
    } else {
      bool decorator = open.text.find('*') != std::string_view::npos;
      f.type = decorator ? FrameType::Inline : open.type == Tok::OpenInverse ? FrameType::Inverted : FrameType::Block;
      n.kind = decorator ? NodeKind::InlinePartial : NodeKind::Block;
      // The head and its arguments are parsed before the block's own parameters go on the stack,
      // so they resolve against the enclosing blocks.
      if (!call_body(n.call, true) || !block_params(bps)) return;
      if (decorator && n.call.head->original != "inline") {
        fail(fmt::format("unknown decorator `{}`", n.call.head->original), open.pos);
        return;
      }
      if (decorator && n.call.params.empty()) {
        fail("an inline partial needs a name", open.pos);
        return;
      }
      n.head_kind = classify(n.call, false);
    }
    if (!expect(Tok::Close, "`}}`")) return;
    n.open_strip = strip_flags(open.text, take().text);
    f.open_name = name_text(*n.call.head);
    n.program = std::make_unique<Program>();
    n.program->block_params = std::move(bps);
    f.program = n.program.get();
    if (!f.program->block_params.empty()) {
      // The pointer leads into the Program on the heap, not into the frame, so moving the frame on
      // the next line but one leaves it valid.
      bp_stack_.push_back(&f.program->block_params);
      f.pushed_bp = true;
    }
    frames_.push_back(std::move(f));
  }

  // Builds the whole block at once, without a frame: nothing inside it is parsed, only text tokens
  // up to the end tag are collected. Both names are compared as text, and a mismatch is reported
  // at the opening tag.
  void raw_block() {
    const Token& open = take();
    Node n;
    n.kind = NodeKind::Block;
    n.offset = pos_of(open);
    if (!call_body(n.call, true)) return;
    if (!expect(Tok::CloseRawBlock, "`}}}}`")) return;
    take();
    n.head_kind = classify(n.call, false);
    n.program = std::make_unique<Program>();
    while (peek().type == Tok::Content) {
      Node c;
      c.kind = NodeKind::Content;
      c.offset = pos_of(peek());
      c.value = peek().value;
      c.original = c.value;
      n.program->body.push_back(std::move(c));
      take();
    }
    if (!expect(Tok::EndRawBlock, "the end of the raw block")) return;
    const Token& end = take();
    if (end.value != n.call.head->original) {
      fail(fmt::format("`{}` doesn't match `{}`", n.call.head->original, end.value), open.pos);
      return;
    }
    current().body.push_back(std::move(n));
  }

  // `pushed_bp` makes this happen once per frame, whether the parameters go out of scope at an
  // else tag or at the closing tag. The frame's names must be on top of the stack, so inner frames
  // have to leave first.
  void leave_program_bp(Frame& f) {
    if (f.pushed_bp) {
      bp_stack_.pop_back();
      f.pushed_bp = false;
    }
  }

  // Switches the top frame from its main body to its inverse. A block gets at most one plain else,
  // which `in_inverse` enforces, and partial blocks, inline partials and the root get none. The
  // block parameters belong to the main body and leave scope here.
  void inverse() {
    const Token& t = take();
    Frame& f = frames_.back();
    bool allowed =
        (f.type == FrameType::Block || f.type == FrameType::Inverted || f.type == FrameType::Chain) && !f.in_inverse;
    if (!allowed) {
      fail(f.type == FrameType::Inline ? "unexpected inverse block on decorator" : "unexpected `{{else}}`", t.pos);
      return;
    }
    leave_program_bp(f);
    Node& n = f.type == FrameType::Chain ? *f.chain_node : f.node;
    n.inverse = std::make_unique<Program>();
    n.inverse_strip = strip_flags(t.text, t.text);
    n.has_inverse_strip = true;
    f.program = n.inverse.get();
    f.in_inverse = true;
  }

  // Nests the new block as the only node of the parent's inverse. `{{#if a}}A{{else if
  // b}}B{{else}}C{{/if}}` becomes a block `if a` with program A and a chained inverse, which holds
  // a block `if b` with program B and inverse C. An inverted block is refused, though `inverse`
  // accepts it.
  void inverse_chain() {
    const Token& open = take();
    Frame& f = frames_.back();
    if ((f.type != FrameType::Block && f.type != FrameType::Chain) || f.in_inverse) {
      fail(f.type == FrameType::Inline ? "unexpected inverse block on decorator" : "unexpected `{{else}}`", open.pos);
      return;
    }
    if (frames_.size() > MAX_SYNTAX_NESTING) {
      fail("blocks nested too deeply", open.pos);
      return;
    }
    Node chained;
    chained.kind = NodeKind::Block;
    chained.offset = pos_of(open);
    std::vector<std::string> bps;
    if (!call_body(chained.call, true) || !block_params(bps)) return;
    if (!expect(Tok::Close, "`}}`")) return;
    StripFlags strip = strip_flags(open.text, take().text);
    chained.open_strip = strip;
    chained.head_kind = classify(chained.call, false);
    chained.program = std::make_unique<Program>();
    chained.program->block_params = std::move(bps);

    leave_program_bp(f);
    Node& parent = f.type == FrameType::Chain ? *f.chain_node : f.node;
    parent.inverse = std::make_unique<Program>();
    parent.inverse->chained = true;
    // One tag ends the parent's body and opens the chained block, so both record its flags.
    parent.inverse_strip = strip;
    parent.has_inverse_strip = true;
    parent.inverse->body.push_back(std::move(chained));
    f.in_inverse = true;
    f.program = parent.inverse.get();

    // Taken only after the node has reached its final place in the inverse. Pushing the frame
    // below may reallocate the stack, so `f` must not be used after that.
    Node* node = &parent.inverse->body.back();
    Frame cf{FrameType::Chain, Node{}, node, node->program.get(), false, false, {}, strip};
    if (!node->program->block_params.empty()) {
      bp_stack_.push_back(&node->program->block_params);
      cf.pushed_bp = true;
    }
    frames_.push_back(std::move(cf));
  }

  void close_block() {
    const Token& open = take();
    ExprPtr name = helper_name();
    if (!name) return;
    if (!expect(Tok::Close, "`}}`")) return;
    StripFlags close_strip = strip_flags(open.text, take().text);
    if (frames_.size() == 1) {
      fail(fmt::format("unexpected closing tag `{}`", name->original), open.pos);
      return;
    }
    // Close the chain of `{{else name}}` blocks, innermost first.
    std::vector<Frame*> chain;
    std::size_t k = frames_.size() - 1;
    while (frames_[k].type == FrameType::Chain) chain.push_back(&frames_[k--]);
    Frame& f = frames_[k];
    if (f.open_name != name->original) {
      fail(fmt::format("`{}` doesn't match `{}`", f.open_name, name->original), open.pos);
      return;
    }
    for (std::size_t c = 0; c < chain.size(); ++c) {
      Frame* cf = chain[c];
      bool first_link = c + 1 == chain.size();
      // The chain is listed innermost first, so the last entry is the link next to the outer
      // block. It takes the flags of the real closing tag; deeper links take those of their own
      // else tag.
      cf->chain_node->close_strip = first_link ? close_strip : cf->chain_strip;
      cf->chain_node->has_close_strip = true;
      leave_program_bp(*cf);
    }
    leave_program_bp(f);
    // The node has to be moved out before the stack is cut, as cutting destroys the frame. After
    // `resize(k)` the enclosing frame is on top and receives the finished block.
    Node n = std::move(f.node);
    n.close_strip = close_strip;
    n.has_close_strip = true;
    // From here on an inverted block without an else has an inverse and a null program, which
    // later passes must allow for.
    if (f.type == FrameType::Inverted) std::swap(n.program, n.inverse);
    frames_.resize(k);
    Program& parent = current();
    parent.body.push_back(std::move(n));
  }

  std::string_view src_;
  const std::string& name_;
  std::vector<Token> toks_;
  std::size_t at_ = 0;
  std::vector<Frame> frames_;
  // The names in scope, innermost last. The entries point into Programs owned by the tree under
  // construction.
  std::vector<const std::vector<std::string>*> bp_stack_;
  std::size_t expr_depth_ = 0;
  bool ok_ = true;
  std::optional<CompileError> error_;
};

// ----- whitespace control -----

bool is_space_only_tail(std::string_view s, std::size_t from) {
  for (std::size_t i = from; i < s.size();) {
    std::size_t n = js_space_at(s, i);
    if (!n) return false;
    i += n;
  }
  return true;
}

// /\r?\n\s*?$/ (needs a line break) or /(^|\r?\n)\s*?$/ (start of text counts too).
bool ends_with_line_break_and_space(std::string_view s, bool start_counts) {
  // Find the last line break such that only whitespace follows it.
  for (std::size_t i = s.size(); i-- > 0;) {
    // Only the last line break matters: if something other than space follows it, the same holds
    // for each earlier one.
    if (s[i] == '\n') return is_space_only_tail(s, i + 1);
  }
  return start_counts && is_space_only_tail(s, 0);
}

// /^\s*?\r?\n/ or /^\s*?(\r?\n|$)/.
bool starts_with_space_and_line_break(std::string_view s, bool end_counts) {
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '\n') return true;
    std::size_t n = js_space_at(s, i);
    if (!n) return false;
    i += n;
  }
  return end_counts;
}

// Whether the tag at position i has only blanks before it on its line. Without a node before it,
// that holds at the start of the root but not of a nested body, whose start follows a tag. Blank
// text without a line break counts only when it is the root's first node. Position `body.size()`
// asks about the end of the body.
bool is_prev_whitespace(const std::vector<Node>& body, std::size_t i, bool is_root) {
  if (i == 0) return is_root;
  const Node& prev = body[i - 1];
  if (prev.kind != NodeKind::Content) return false;
  bool sibling = i >= 2;
  return ends_with_line_break_and_space(prev.original, !(sibling || !is_root));
}

// The mirror of the test above. The index is signed because -1 asks about the body's first node.
bool is_next_whitespace(const std::vector<Node>& body, std::ptrdiff_t i, bool is_root) {
  std::size_t next_i = static_cast<std::size_t>(i + 1);
  if (next_i >= body.size()) return is_root;
  const Node& next = body[next_i];
  if (next.kind != NodeKind::Content) return false;
  bool sibling = next_i + 1 < body.size();
  return starts_with_space_and_line_break(next.original, !(sibling || !is_root));
}

// Strips the start of the content node after position i (or the first node).
void omit_right(std::vector<Node>& body, std::ptrdiff_t i, bool multiple) {
  std::size_t k = static_cast<std::size_t>(i + 1);
  if (k >= body.size()) return;
  Node& cur = body[k];
  // A node whose start was already cut is not cut again for a standalone line; otherwise a second
  // tag could take a second line break. A `~` ignores this and removes all leading whitespace.
  if (cur.kind != NodeKind::Content || (!multiple && cur.right_stripped)) return;
  std::string& v = cur.value;
  std::size_t cut = 0;
  if (multiple) {
    while (std::size_t n = js_space_at(v, cut)) cut += n;
  } else {
    while (cut < v.size() && (v[cut] == ' ' || v[cut] == '\t')) ++cut;
    if (cut < v.size() && v[cut] == '\r') ++cut;
    if (cut < v.size() && v[cut] == '\n') ++cut;
  }
  v.erase(0, cut);
  cur.right_stripped = cut > 0;
}

// Strips the end of the content node before position i (or the last node).
bool omit_left(std::vector<Node>& body, std::size_t i, bool multiple) {
  if (i == 0 || i > body.size()) return false;
  Node& cur = body[i - 1];
  if (cur.kind != NodeKind::Content || (!multiple && cur.left_stripped)) return false;
  std::string& v = cur.value;
  std::size_t end = v.size();
  if (multiple) {
    // /\s+$/: find the start of the trailing whitespace run.
    std::size_t start = 0, run_start = std::string::npos;
    // Walks forward because `js_space_at` measures a character from its first byte, and whitespace
    // may take several bytes. In "a b" plus two spaces the run starting at 1 is dropped at the b,
    // a new one starts at 3, and the text is cut to length 3.
    while (start < v.size()) {
      std::size_t n = js_space_at(v, start);
      if (n) {
        if (run_start == std::string::npos) run_start = start;
        start += n;
      } else {
        run_start = std::string::npos;
        ++start;
      }
    }
    if (run_start != std::string::npos) end = run_start;
  } else {
    while (end > 0 && (v[end - 1] == ' ' || v[end - 1] == '\t')) --end;
  }
  bool stripped = end != v.size();
  v.resize(end);
  cur.left_stripped = stripped;
  return stripped;
}

// What a statement asks of its surroundings. `open` and `close` are the outward `~` flags; the
// standalone flags cover only the inner side of a tag, and `program` combines them with the text
// outside.
struct BlockStrip {
  bool open = false, close = false;
  bool open_standalone = false, close_standalone = false, inline_standalone = false;
};

class WhitespaceControl {
 public:
  void program(Program& p) {
    // The first call is for the root and the recursive ones are not, so an object serves a single
    // tree.
    bool is_root = !root_seen_;
    root_seen_ = true;
    auto& body = p.body;
    for (std::size_t i = 0; i < body.size(); ++i) {
      Node& current = body[i];
      std::optional<BlockStrip> strip = accept(current);
      if (!strip) continue;
      // Both sides are judged on the original text, before this statement strips anything.
      bool prev_ws = is_prev_whitespace(body, i, is_root);
      bool next_ws = is_next_whitespace(body, static_cast<std::ptrdiff_t>(i), is_root);
      bool open_standalone = strip->open_standalone && prev_ws;
      bool close_standalone = strip->close_standalone && next_ws;
      bool inline_standalone = strip->inline_standalone && prev_ws && next_ws;
      auto ii = static_cast<std::ptrdiff_t>(i);
      if (strip->close) omit_right(body, ii, true);
      if (strip->open) omit_left(body, i, true);
      if (inline_standalone) {
        omit_right(body, ii, false);
        // In "a", a line break, two spaces and `{{> p}}` alone on its line, the text is cut back
        // to the line break and the partial gets an indent of two spaces. If `~` already cut the
        // text, `omit_left` returns false and no indent is set.
        if (omit_left(body, i, false) && current.kind == NodeKind::Partial) {
          const std::string& orig = body[i - 1].original;
          std::size_t e = orig.size();
          while (e > 0 && (orig[e - 1] == ' ' || orig[e - 1] == '\t')) --e;
          current.indent = orig.substr(e);
        }
      }
      if (open_standalone) {
        // An inverted block may have no program, so its inverse is what follows the opening tag.
        Program& inner = current.program ? *current.program : *current.inverse;
        omit_right(inner.body, -1, false);
        omit_left(body, i, false);
      }
      if (close_standalone) {
        omit_right(body, ii, false);
        Program& inner = current.inverse ? *current.inverse : *current.program;
        omit_left(inner.body, inner.body.size(), false);
      }
    }
  }

 private:
  std::optional<BlockStrip> accept(Node& n) {
    switch (n.kind) {
      case NodeKind::Content: return std::nullopt;
      case NodeKind::Mustache: return BlockStrip{n.strip.open, n.strip.close, false, false, false};
      case NodeKind::Partial:
      case NodeKind::Comment: return BlockStrip{n.strip.open, n.strip.close, false, false, true};
      case NodeKind::Block:
      case NodeKind::PartialBlock:
      case NodeKind::InlinePartial: return block(n);
    }
    return std::nullopt;
  }

  // Handles the bodies first, then the whitespace inside the block's own tags. The outward flags
  // are returned, because only the caller sees the neighbouring nodes.
  BlockStrip block(Node& b) {
    if (b.program) program(*b.program);
    if (b.inverse) program(*b.inverse);
    Program* prog = b.program ? b.program.get() : b.inverse.get();
    Program* inverse = b.program ? b.inverse.get() : nullptr;
    Program* first_inverse = inverse;
    Program* last_inverse = inverse;
    if (inverse && inverse->chained) {
      // A chained inverse holds just the next block, so the text after the else tag lies in that
      // block's program.
      first_inverse = inverse->body[0].program.get();
      while (last_inverse->chained) last_inverse = last_inverse->body.back().program.get();
    }
    BlockStrip strip;
    strip.open = b.open_strip.open;
    strip.close = b.close_strip.close;
    strip.open_standalone = is_next_whitespace(prog->body, -1, false);
    strip.close_standalone = is_prev_whitespace((first_inverse ? first_inverse : prog)->body,
                                                (first_inverse ? first_inverse : prog)->body.size(), false);
    if (b.open_strip.close) omit_right(prog->body, -1, true);
    if (inverse) {
      if (b.inverse_strip.open) omit_left(prog->body, prog->body.size(), true);
      if (b.inverse_strip.close) omit_right(first_inverse->body, -1, true);
      if (b.close_strip.open) omit_left(last_inverse->body, last_inverse->body.size(), true);
      // An else tag alone on its line: the blanks before it and the rest of its line after it go,
      // so the line leaves no trace.
      if (is_prev_whitespace(prog->body, prog->body.size(), false) &&
          is_next_whitespace(first_inverse->body, -1, false)) {
        omit_left(prog->body, prog->body.size(), false);
        omit_right(first_inverse->body, -1, false);
      }
    } else if (b.close_strip.open) {
      omit_left(prog->body, prog->body.size(), true);
    }
    return strip;
  }

  bool root_seen_ = false;
};

// Prepares a tree for rendering, once the whitespace rules have run: text nodes that became empty
// and comments go, neighbouring texts become one, every place that looks up a helper or a partial
// by name gets a number of its own (the renderer keeps what it found there), and data paths learn
// which of the special variables they name.
class Finisher {
 public:
  void run(Program& root) {
    program(root);
    root.site_count = sites_;
    root.name_site_count = name_sites_;
  }

  // A lazy body once built: numbered from the sites set aside for it. False when it numbers another
  // count of sites than its compiled form declared.
  bool run_body(Program& p) {
    // `p` must have a lazy part, with its bases already set by the pass over the program that
    // contains it.
    const LazyBody& lazy = *p.lazy;
    sites_ = lazy.site_base;
    name_sites_ = lazy.name_site_base;
    contents(p);
    return sites_ - lazy.site_base == lazy.sites && name_sites_ - lazy.name_site_base == lazy.name_sites;
  }

 private:
  void program(Program& p) {
    if (p.lazy) {
      // Not built yet: its sites are set aside, numbered when it is built.
      p.lazy->site_base = sites_;
      p.lazy->name_site_base = name_sites_;
      sites_ += p.lazy->sites;
      name_sites_ += p.lazy->name_sites;
      return;
    }
    contents(p);
  }

  void contents(Program& p) {
    if (needs_tidying(p.body)) tidy(p);
    for (Node& n : p.body) node(n);
  }

  // Whether the body holds a comment, an empty text or two texts side by side (a loaded tree holds
  // none: it was tidied when compiled).
  static bool needs_tidying(const std::vector<Node>& body) {
    for (std::size_t i = 0; i < body.size(); ++i) {
      const Node& n = body[i];
      if (n.kind == NodeKind::Comment) return true;
      if (n.kind == NodeKind::Content && (n.value.empty() || (i > 0 && body[i - 1].kind == NodeKind::Content)))
        return true;
    }
    return false;
  }

  static void tidy(Program& p) {
    std::vector<Node> kept;
    kept.reserve(p.body.size());
    for (Node& n : p.body) {
      if (n.kind == NodeKind::Comment) continue;
      if (n.kind == NodeKind::Content) {
        if (n.value.empty()) continue;
        if (!kept.empty() && kept.back().kind == NodeKind::Content) {
          // Only `value` is joined; `original` keeps the first text, so the whitespace rules
          // cannot be run after this.
          kept.back().value += n.value;
          continue;
        }
      }
      kept.push_back(std::move(n));
    }
    p.body = std::move(kept);
  }

  // Numbers the node, then its call, then its bodies. Text nodes look nothing up and get no site.
  void node(Node& n) {
    if (n.kind == NodeKind::Content) return;
    n.site = sites_++;
    call(n.call);
    // Compares the text of the name, so a quoted "@partial-block" counts as well. A name given by
    // a subexpression is known only while rendering and is left out.
    if ((n.kind == NodeKind::Partial || n.kind == NodeKind::PartialBlock) && n.call.head->kind != ExprKind::SubExpr)
      n.calls_partial_block = std::string_view(n.call.head->original) == "@partial-block";
    if (n.program) program(*n.program);
    if (n.inverse) program(*n.inverse);
  }

  void call(Call& c) {
    if (c.head) expr(*c.head);
    for (ExprPtr& p : c.params) expr(*p);
    for (HashPair& h : c.hash) expr(*h.value);
  }

  void expr(Expr& e) {
    for (Segment& segment : e.parts) segment.site = name_sites_++;
    if (e.kind == ExprKind::Path && e.data && !e.parts.empty()) {
      const std::string_view name = e.parts[0].name;
      e.data_var = name == "root" ? DataVar::Root : name == "partial-block" ? DataVar::PartialBlock : DataVar::Named;
    }
    if (e.kind == ExprKind::SubExpr) {
      e.site = sites_++;
      call(*e.call);
    }
  }

  std::uint32_t sites_ = 0;
  std::uint32_t name_sites_ = 0;
};

// Each program lists its own direct inline partials; those of nested bodies go to the nested
// programs. It appends, so a program must be visited once. Bodies not built yet are empty here and
// are collected by `finish_body`.
void collect_inline_partials(Program& p) {
  for (Node& n : p.body) {
    if (n.kind == NodeKind::InlinePartial) p.inline_partials.push_back(&n);
    if (n.program) collect_inline_partials(*n.program);
    if (n.inverse) collect_inline_partials(*n.inverse);
  }
}

}  // namespace

void apply_whitespace_control(Program& root) {
  WhitespaceControl wc;
  wc.program(root);
}

void finish(Program& root) {
  Finisher().run(root);
  // Has to follow the Finisher: tidying moves nodes into a new vector, which would leave pointers
  // taken earlier dangling. For the same reason the bodies must not change afterwards.
  collect_inline_partials(root);
}

bool finish_body(Program& body) {
  // On a mismatch it stops before collecting, so the caller must not render a body for which this
  // returned false.
  if (!Finisher().run_body(body)) return false;
  collect_inline_partials(body);
  return true;
}

std::expected<std::unique_ptr<Program>, CompileError> parse(std::string_view source, const std::string& name) {
  Parser parser(source, name);
  auto root = parser.run();
  if (!root) return root;
  // Must run before `finish`: the rules look at comments and separate text nodes as they were
  // written, and `finish` removes the former and joins the latter.
  apply_whitespace_control(**root);
  finish(**root);
  return root;
}

}  // namespace handlebars::detail
