// The compact form of a compiled template and its loader.
//
// Layout (integers are unsigned LEB128, strings a length and their bytes):
//   "HBSC" FORMAT_VERSION name source program
//   program  = flags(bit 0: chained) count(block params) string* body
//   body     = count(nodes) node*                          (the root's, a partial block's)
//            | count(sites) count(name sites) count(bytes) (every other program's: a lazy body of
//              count(nodes) node*                           that many bytes, numbering those sites)
//   node     = kind offset (Content: value | flags(escaped, program, inverse) head_kind call indent
//              [program] [inverse])
//   call     = expr(head) count expr* count (key expr)*
//   expr     = kind offset original (Path: flags(data, scoped) depth count string* bp_depth+1 bp_index+1
//              | Literal: tag [value] | SubExpr: head_kind call)
// Only what compiling settles is stored: the tree after the whitespace rules, with its texts already
// cut. What is derived again from the tree (sites, inline partial lists, what a path's segments and
// data names mean) is left to detail::finish, as when compiling, so a loaded tree equals a compiled
// one. The bodies of blocks and inline partials are built only when first rendered (a rendering
// takes few of a template's branches and partials); their bytes are checked then, and a damaged one
// fails that rendering. A partial block's body is built at once: the renderer reads its inline
// partials before rendering it.
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <new>

#include <fmt/format.h>

#include "serialize.hpp"

#include "ast.hpp"
#include "handlebars/template.hpp"
#include "parser.hpp"

namespace handlebars {
namespace {

using namespace detail;

constexpr std::string_view MAGIC = "HBSC";
constexpr std::uint8_t FORMAT_VERSION = 1;

// A compiled tree nests programs two levels for each block or `{{else x}}` link it may open, and
// expressions one level for each subexpression; a loaded one may nest no deeper.
constexpr std::size_t MAX_PROGRAM_DEPTH = 2 * MAX_SYNTAX_NESTING + 4;
constexpr std::size_t MAX_EXPR_DEPTH = MAX_EXPR_NESTING + 2;

enum LiteralTag : std::uint8_t { Undefined, Null, False, True, Unsigned, Negative, Double, String, LiteralTagEnd };

constexpr std::uint8_t NODE_ESCAPED = 1, NODE_PROGRAM = 2, NODE_INVERSE = 4;
constexpr std::uint8_t PATH_DATA = 1, PATH_SCOPED = 2;
constexpr std::uint8_t PROGRAM_CHAINED = 1;

class Writer {
 public:
  std::string bytes;

  void byte(std::uint8_t b) { bytes.push_back(static_cast<char>(b)); }
  void number(std::uint64_t v) {
    while (v >= 0x80) {
      byte(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    byte(static_cast<std::uint8_t>(v));
  }
  void text(std::string_view s) {
    number(s.size());
    bytes.append(s);
  }

  void program(const Program& p, bool lazy) {
    number(p.chained ? PROGRAM_CHAINED : 0);
    number(p.block_params.size());
    for (const std::string& name : p.block_params) text(name);
    if (lazy) {
      lazy_body(p);
    } else {
      body(p);
    }
  }

  void body(const Program& p) {
    number(p.body.size());
    for (const Node& n : p.body) node(n);
  }

  void node(const Node& n) {
    byte(static_cast<std::uint8_t>(n.kind));
    number(n.offset);
    if (n.kind == NodeKind::Content) {
      text(n.value);
      return;
    }
    byte((n.escaped ? NODE_ESCAPED : 0) | (n.program ? NODE_PROGRAM : 0) | (n.inverse ? NODE_INVERSE : 0));
    byte(static_cast<std::uint8_t>(n.head_kind));
    call(n.call);
    text(n.indent);
    if (n.program) program(*n.program, n.kind != NodeKind::PartialBlock);
    if (n.inverse) program(*n.inverse, true);
  }

  void lazy_body(const Program& p) {
    if (p.lazy) {
      // Loaded: its compiled form as it was read.
      number(p.lazy->sites);
      number(p.lazy->name_sites);
      text(p.lazy->bytes);
      return;
    }
    std::uint32_t sites = 0, name_sites = 0;
    count_sites(p, sites, name_sites);
    Writer nodes;
    nodes.body(p);
    number(sites);
    number(name_sites);
    text(nodes.bytes);
  }

  // The sites a program numbers (as detail::finish numbers them).
  static void count_sites(const Program& p, std::uint32_t& sites, std::uint32_t& name_sites) {
    if (p.lazy) {
      sites += p.lazy->sites;
      name_sites += p.lazy->name_sites;
      return;
    }
    for (const Node& n : p.body) {
      if (n.kind == NodeKind::Content) continue;
      ++sites;
      count_sites(n.call, sites, name_sites);
      if (n.program) count_sites(*n.program, sites, name_sites);
      if (n.inverse) count_sites(*n.inverse, sites, name_sites);
    }
  }
  static void count_sites(const Call& c, std::uint32_t& sites, std::uint32_t& name_sites) {
    count_sites(*c.head, sites, name_sites);
    for (const ExprPtr& e : c.params) count_sites(*e, sites, name_sites);
    for (const HashPair& h : c.hash) count_sites(*h.value, sites, name_sites);
  }
  static void count_sites(const Expr& e, std::uint32_t& sites, std::uint32_t& name_sites) {
    name_sites += static_cast<std::uint32_t>(e.parts.size());
    if (e.kind != ExprKind::SubExpr) return;
    ++sites;
    count_sites(*e.call, sites, name_sites);
  }

  void call(const Call& c) {
    expr(*c.head);
    number(c.params.size());
    for (const ExprPtr& p : c.params) expr(*p);
    number(c.hash.size());
    for (const HashPair& h : c.hash) {
      text(h.key);
      expr(*h.value);
    }
  }

  void expr(const Expr& e) {
    byte(static_cast<std::uint8_t>(e.kind));
    number(e.offset);
    text(e.original);
    switch (e.kind) {
      case ExprKind::Path:
        byte((e.data ? PATH_DATA : 0) | (e.scoped ? PATH_SCOPED : 0));
        number(e.depth);
        number(e.parts.size());
        for (const Segment& s : e.parts) text(s.name);
        number(static_cast<std::uint64_t>(e.bp_depth + 1));
        number(static_cast<std::uint64_t>(e.bp_index + 1));
        return;
      case ExprKind::Literal: return literal(e);
      case ExprKind::SubExpr:
        byte(static_cast<std::uint8_t>(e.head_kind));
        call(*e.call);
        return;
    }
  }

  void literal(const Expr& e) {
    const json::Value& v = e.literal;
    if (e.undefined) return byte(Undefined);
    switch (v.kind()) {
      case json::Kind::Bool: return byte(v.as_bool() ? True : False);
      case json::Kind::Unsigned: byte(Unsigned); return number(v.as_unsigned());
      case json::Kind::Negative: byte(Negative); return number(~static_cast<std::uint64_t>(v.as_negative()));
      case json::Kind::Double: {
        byte(Double);
        const auto bits = std::bit_cast<std::uint64_t>(v.as_double());
        for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(bits >> (8 * i)));
        return;
      }
      case json::Kind::String: byte(String); return text(v.as_string());
      default: return byte(Null);
    }
  }
};

class Reader {
 public:
  // Reads `bytes`, which begin at `origin` in the template's compiled bytes (for error offsets).
  explicit Reader(std::string_view bytes, std::size_t origin = 0) : bytes_(bytes), origin_(origin) {}

  // A whole compiled form into `data`; its texts view `bytes_`.
  std::expected<void, LoadError> run(TemplateData& data) {
    if (bytes_.substr(0, MAGIC.size()) != MAGIC) return std::unexpected(LoadError("not a compiled template", 0));
    at_ = MAGIC.size();
    std::uint8_t version = 0;
    if (!byte(version)) return std::unexpected(*error_);
    if (version != FORMAT_VERSION) {
      return std::unexpected(
          LoadError(fmt::format("format version {} (this engine reads {})", version, FORMAT_VERSION), MAGIC.size()));
    }
    data.root = std::make_unique<Program>();
    if (!text(data.name) || !view(data.source) || !program(*data.root, 0, false)) return std::unexpected(*error_);
    if (at_ != bytes_.size()) return std::unexpected(LoadError("bytes after the end", at_));
    finish(*data.root);
    return {};
  }

  // A lazy body: the nodes its bytes hold.
  std::expected<void, LoadError> run_body(Program& p, std::size_t depth) {
    if (!body(p, depth)) return std::unexpected(*error_);
    if (at_ != bytes_.size()) return std::unexpected(LoadError("bytes after the end", origin_ + at_));
    if (!finish_body(p)) return std::unexpected(LoadError("a body with other sites than declared", origin_));
    return {};
  }

 private:
  bool fail(std::string_view reason, std::size_t at) {
    if (!error_) error_.emplace(std::string(reason), origin_ + at);
    return false;
  }
  bool fail(std::string_view reason) { return fail(reason, at_); }

  bool byte(std::uint8_t& b) {
    if (at_ >= bytes_.size()) return fail("cut short");
    b = static_cast<std::uint8_t>(bytes_[at_++]);
    return true;
  }
  bool number(std::uint64_t& v) {
    // Most numbers of a compiled form are below 128: one byte.
    if (at_ < bytes_.size() && !(bytes_[at_] & 0x80)) {
      v = static_cast<std::uint8_t>(bytes_[at_++]);
      return true;
    }
    const std::size_t start = at_;
    v = 0;
    for (unsigned shift = 0;; shift += 7) {
      std::uint8_t b = 0;
      if (!byte(b)) return false;
      const std::uint64_t low = b & 0x7f;
      if (shift == 63 ? low > 1 : shift > 63) return fail("number too large", start);
      v |= low << shift;
      if (!(b & 0x80)) return true;
    }
  }
  // A count of items that take at least one byte each: never more than the bytes left.
  bool count(std::size_t& n) {
    std::uint64_t v = 0;
    if (!number(v)) return false;
    if (v > bytes_.size() - at_) return fail("count beyond the end");
    n = static_cast<std::size_t>(v);
    return true;
  }
  template <class T>
  bool bounded(T& out, std::uint64_t max) {
    const std::size_t start = at_;
    std::uint64_t v = 0;
    if (!number(v)) return false;
    if (v > max) return fail("number out of range", start);
    out = static_cast<T>(v);
    return true;
  }
  bool view(std::string_view& s) {
    std::size_t n = 0;
    if (!count(n)) return false;
    s = bytes_.substr(at_, n);
    at_ += n;
    return true;
  }
  bool text(std::string& s) {
    std::string_view v;
    if (!view(v)) return false;
    // Into an empty string: constructing is cheaper than assigning.
    s = std::string(v);
    return true;
  }

  bool program(Program& p, std::size_t depth, bool lazy) {
    if (depth > MAX_PROGRAM_DEPTH) return fail("blocks nested too deeply");
    std::uint64_t flags = 0;
    const std::size_t flags_at = at_;
    if (!number(flags)) return false;
    if (flags & ~std::uint64_t{PROGRAM_CHAINED}) return fail("unknown program flags", flags_at);
    p.chained = flags & PROGRAM_CHAINED;
    std::size_t n = 0;
    if (!count(n)) return false;
    p.block_params.resize(n);
    for (std::string& name : p.block_params)
      if (!text(name)) return false;
    return lazy ? lazy_body(p, depth) : body(p, depth);
  }

  bool body(Program& p, std::size_t depth) {
    std::size_t n = 0;
    if (!count(n)) return false;
    p.body.resize(n);
    for (Node& node : p.body)
      if (!this->node(node, depth)) return false;
    return true;
  }

  bool node(Node& n, std::size_t depth) {
    const std::size_t start = at_;
    std::uint8_t kind = 0;
    if (!byte(kind)) return false;
    if (kind > static_cast<std::uint8_t>(NodeKind::InlinePartial) ||
        kind == static_cast<std::uint8_t>(NodeKind::Comment))
      return fail("unknown node kind", start);
    n.kind = static_cast<NodeKind>(kind);
    if (!bounded(n.offset, std::numeric_limits<Offset>::max())) return false;
    if (n.kind == NodeKind::Content) return text(n.value);
    std::uint8_t flags = 0, head_kind = 0;
    const std::size_t flags_at = at_;
    if (!byte(flags) || !byte(head_kind)) return false;
    if (flags & ~(NODE_ESCAPED | NODE_PROGRAM | NODE_INVERSE)) return fail("unknown node flags", flags_at);
    if (head_kind > static_cast<std::uint8_t>(HeadKind::Simple)) return fail("unknown head kind", flags_at + 1);
    n.escaped = flags & NODE_ESCAPED;
    n.head_kind = static_cast<HeadKind>(head_kind);
    if (!call(n.call, 0) || !text(n.indent)) return false;
    const bool program = flags & NODE_PROGRAM, inverse = flags & NODE_INVERSE;
    // The shapes the renderer relies on, as compiling makes them.
    const bool has_blocks =
        n.kind == NodeKind::Block || n.kind == NodeKind::PartialBlock || n.kind == NodeKind::InlinePartial;
    if (!has_blocks && (program || inverse)) return fail("blocks on a node that has none", start);
    if (n.kind == NodeKind::Block && !program && !inverse) return fail("a block without a body", start);
    if ((n.kind == NodeKind::PartialBlock || n.kind == NodeKind::InlinePartial) && !program)
      return fail("a partial block without a body", start);
    if ((n.kind == NodeKind::Partial || n.kind == NodeKind::PartialBlock) && n.call.params.size() > 1)
      return fail("a partial with more than one context", start);
    if (n.kind == NodeKind::InlinePartial && n.call.params.empty())
      return fail("an inline partial without a name", start);
    if (n.head_kind == HeadKind::Ambiguous && !n.call.head->simple_id())
      return fail("a helper call without a name", start);
    if (n.kind == NodeKind::InlinePartial && inverse) return fail("an inline partial with an else part", start);
    if (program) {
      n.program = std::make_unique<Program>();
      if (!this->program(*n.program, depth + 1, n.kind != NodeKind::PartialBlock)) return false;
    }
    if (inverse) {
      n.inverse = std::make_unique<Program>();
      if (!this->program(*n.inverse, depth + 1, true)) return false;
    }
    return true;
  }

  bool lazy_body(Program& p, std::size_t depth) {
    auto body = std::make_unique<LazyBody>();
    std::size_t sites = 0, name_sites = 0;
    if (!count(sites) || !count(name_sites) || !view(body->bytes)) return false;
    // A site takes a byte at least.
    if (sites > body->bytes.size() || name_sites > body->bytes.size()) return fail("more sites than bytes");
    body->at = origin_ + at_ - body->bytes.size();
    body->depth = depth;
    body->sites = static_cast<std::uint32_t>(sites);
    body->name_sites = static_cast<std::uint32_t>(name_sites);
    p.lazy = std::move(body);
    return true;
  }

  bool call(Call& c, std::size_t depth) {
    c.head = std::make_unique<Expr>();
    if (!expr(*c.head, depth)) return false;
    std::size_t n = 0;
    if (!count(n)) return false;
    c.params.resize(n);
    for (ExprPtr& p : c.params) {
      p = std::make_unique<Expr>();
      if (!expr(*p, depth)) return false;
    }
    if (!count(n)) return false;
    c.hash.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      HashPair& h = c.hash[i];
      const std::size_t key_at = at_;
      if (!text(h.key)) return false;
      // The renderer searches the hash by key.
      if (i > 0 && !(c.hash[i - 1].key < h.key)) return fail("hash keys out of order", key_at);
      h.value = std::make_unique<Expr>();
      if (!expr(*h.value, depth)) return false;
    }
    return true;
  }

  bool expr(Expr& e, std::size_t depth) {
    if (depth > MAX_EXPR_DEPTH) return fail("subexpressions nested too deeply");
    const std::size_t start = at_;
    std::uint8_t kind = 0;
    if (!byte(kind)) return false;
    if (kind > static_cast<std::uint8_t>(ExprKind::SubExpr)) return fail("unknown expression kind", start);
    e.kind = static_cast<ExprKind>(kind);
    if (!bounded(e.offset, std::numeric_limits<Offset>::max()) || !text(e.original)) return false;
    switch (e.kind) {
      case ExprKind::Path: {
        std::uint8_t flags = 0;
        const std::size_t flags_at = at_;
        if (!byte(flags)) return false;
        if (flags & ~(PATH_DATA | PATH_SCOPED)) return fail("unknown path flags", flags_at);
        e.data = flags & PATH_DATA;
        e.scoped = flags & PATH_SCOPED;
        if (!bounded(e.depth, std::numeric_limits<std::uint32_t>::max())) return false;
        std::size_t n = 0;
        if (!count(n)) return false;
        e.parts.reserve(n);
        std::string name;
        for (std::size_t i = 0; i < n; ++i) {
          if (!text(name)) return false;
          e.parts.push_back(make_segment(std::move(name)));
        }
        constexpr auto int_max = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
        if (!bounded(e.bp_depth, int_max) || !bounded(e.bp_index, int_max)) return false;
        --e.bp_depth;
        --e.bp_index;
        return true;
      }
      case ExprKind::Literal: return literal(e);
      case ExprKind::SubExpr: {
        std::uint8_t head_kind = 0;
        const std::size_t head_at = at_;
        if (!byte(head_kind)) return false;
        if (head_kind > static_cast<std::uint8_t>(HeadKind::Simple)) return fail("unknown head kind", head_at);
        e.head_kind = static_cast<HeadKind>(head_kind);
        e.call = std::make_unique<Call>();
        if (!call(*e.call, depth + 1)) return false;
        if (e.head_kind == HeadKind::Ambiguous && !e.call->head->simple_id())
          return fail("a helper call without a name", start);
        return true;
      }
    }
    return true;
  }

  bool literal(Expr& e) {
    const std::size_t start = at_;
    std::uint8_t tag = 0;
    if (!byte(tag)) return false;
    switch (tag) {
      case Undefined: e.undefined = true; return true;
      case Null: return true;
      case False:
      case True: e.literal = json::Value(tag == True); return true;
      case Unsigned: {
        std::uint64_t v = 0;
        if (!number(v)) return false;
        e.literal = json::Value(v);
        return true;
      }
      case Negative: {
        std::uint64_t v = 0;
        if (!number(v)) return false;
        e.literal = json::Value(static_cast<std::int64_t>(~v));
        if (!e.literal.is_negative()) return fail("a negative number that is not", start);
        return true;
      }
      case Double: {
        if (bytes_.size() - at_ < 8) return fail("cut short");
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= std::uint64_t{static_cast<std::uint8_t>(bytes_[at_++])} << (8 * i);
        const double d = std::bit_cast<double>(bits);
        if (!std::isfinite(d)) return fail("a number that is not finite", start);
        e.literal = json::Value(d);
        return true;
      }
      case String: {
        std::string s;
        if (!text(s)) return false;
        e.literal = json::Value(s);
        return true;
      }
      default: return fail("unknown literal", start);
    }
  }

  std::string_view bytes_;
  std::size_t origin_;
  std::size_t at_ = 0;
  std::optional<LoadError> error_;
};

}  // namespace

std::string Template::serialize() const {
  Writer w;
  w.bytes.append(MAGIC);
  w.byte(FORMAT_VERSION);
  w.text(data_->name);
  w.text(data_->source);
  w.program(*data_->root, false);
  return std::move(w.bytes);
}

std::expected<Template, LoadError> Template::load(std::string_view bytes) { return load_bytes(bytes, true); }

std::expected<Template, LoadError> Template::load_static(std::string_view bytes) { return load_bytes(bytes, false); }

std::expected<Template, LoadError> Template::load_bytes(std::string_view bytes, bool copy) try {
  auto data = std::make_shared<TemplateData>();
  if (copy) {
    data->storage = std::string(bytes);
    bytes = data->storage;
  }
  if (auto read = Reader(bytes).run(*data); !read) return std::unexpected(std::move(read).error());
  return Template(std::move(data));
} catch (const std::bad_alloc&) {
  return std::unexpected(LoadError("out of memory", 0));
} catch (const std::exception& e) {
  return std::unexpected(LoadError(e.what(), 0));
}

namespace detail {

std::expected<void, LoadError> build_lazy_body(const Program& p) {
  LazyBody& lazy = *p.lazy;
  if (!lazy.built.load(std::memory_order_acquire)) {
    // Bodies are built rarely and quickly: one lock for all of them.
    static std::mutex building;
    const std::lock_guard lock(building);
    if (!lazy.built.load(std::memory_order_relaxed)) {
      // The loader made the program, not const; it changes once, here, before any reader sees its body.
      Program& body = const_cast<Program&>(p);
      try {
        if (auto read = Reader(lazy.bytes, lazy.at).run_body(body, lazy.depth); !read)
          lazy.error = std::make_unique<LoadError>(std::move(read).error());
      } catch (const std::bad_alloc&) {
        lazy.error = std::make_unique<LoadError>("out of memory", lazy.at);
      }
      if (lazy.error) {
        body.body.clear();
        body.block_params.clear();
        body.inline_partials.clear();
      }
      lazy.built.store(true, std::memory_order_release);
    }
  }
  if (lazy.error) return std::unexpected(*lazy.error);
  return {};
}

}  // namespace detail

}  // namespace handlebars
