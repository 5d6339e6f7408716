#include "renderer.hpp"

#include <algorithm>
#include <new>
#include <fmt/format.h>

#include "handlebars/escape.hpp"
#include <json/number_text.hpp>
#include <json/writer.hpp>
#include <unicode/utf8.hpp>

#include "serialize.hpp"
#include "source_position.hpp"

namespace handlebars::detail {

namespace {

// What lookup yields for `@partial-block` while a partial block is active, so that a template can
// test for one with a condition.
const json::Value TRUE_VALUE = true;

// Loose equality of two contexts, so that rendering a block with the same context adds no level
// for `../`.
bool same_context(const json::Value& a, const json::Value& b) {
  if (a.is_same(b)) return true;
  // Containers count as the same context only by identity. Two separate objects with equal members
  // are different levels, and no deep comparison is ever made on entering a block.
  if (a.is_container() || b.is_container()) return false;
  return a == b;
}

// Differs from plain falsiness in two cases: an empty array is empty although js_truthy accepts
// it, and 0 is not empty although js_truthy rejects it. So "", null, false and [] are empty, while
// 0 and {} are not.
bool is_empty_value(const json::Value& v) {  // the reference's isEmpty
  if (v.is_array()) return v.empty();
  return !js_truthy(v) && !(v.is_number() && v.to_double() == 0);
}

// Numeric or textual order of two values; nullopt when they are not comparable.
std::optional<int> compare(const json::Value& a, const json::Value& b) {
  if (a.is_number() && b.is_number()) {
    // Integers are compared as integers, because a double cannot tell neighbours above 2^53 apart:
    // 9007199254740993 and 9007199254740992 would come out equal. With different signs the sign
    // alone decides, which avoids mixing signed and unsigned operands.
    if (a.is_integer() && b.is_integer()) {
      const bool an = a.is_negative(), bn = b.is_negative();
      if (an != bn) return an ? -1 : 1;
      if (an) {
        const auto x = a.as_negative(), y = b.as_negative();
        return x < y ? -1 : x > y ? 1 : 0;
      }
      const auto x = a.as_unsigned(), y = b.as_unsigned();
      return x < y ? -1 : x > y ? 1 : 0;
    }
    const double x = a.to_double(), y = b.to_double();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (a.is_string() && b.is_string()) {
    const int c = a.as_string().compare(b.as_string());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  // Operands of other or mixed kinds, such as "a" and 1, have no order. The comparison helpers
  // turn this into false.
  return std::nullopt;
}

}  // namespace

// Truth as in JavaScript: arrays and objects are true even when empty. Conditions that must treat
// [] as false combine this with is_empty_value.
bool js_truthy(const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::Null: return false;
    case json::Kind::Bool: return v.as_bool();
    case json::Kind::String: return !v.as_string().empty();
    case json::Kind::Unsigned: return v.as_unsigned() != 0;
    case json::Kind::Negative: return true;
    case json::Kind::Double: return v.as_double() != 0;
    case json::Kind::Array:
    case json::Kind::Object: return true;
  }
  return true;
}

// Text as JavaScript's string conversion gives it for arrays: elements are joined by commas,
// nested arrays run into the outer one and null adds nothing. [1,[2,3],null,4] becomes "1,2,3,,4".
// Text is appended, so callers that reuse a string clear it first.
void append_value_text(std::string& out, const json::Value& v, int depth) {
  switch (v.kind()) {
    case json::Kind::String: out += v.as_string(); return;
    case json::Kind::Bool: out += v.as_bool() ? "true" : "false"; return;
    case json::Kind::Unsigned: json::append_integer(out, v.as_unsigned()); return;
    case json::Kind::Negative: json::append_integer(out, v.as_negative()); return;
    case json::Kind::Double: json::append_double(out, v.as_double()); return;
    case json::Kind::Array: {
      if (depth > 64) return;  // nested beyond any sensible data: written as nothing
      bool first = true;
      for (const json::Value item : v.items()) {
        if (!first) out += ',';
        first = false;
        append_value_text(out, item, depth + 1);
      }
      return;
    }
    case json::Kind::Object: out += "[object Object]"; return;
    case json::Kind::Null: return;
  }
}

// ----- output -----

void Out::put_in_pieces(std::string_view s) {
  // Fills the buffer up to FLUSH_AT, hands it to the sink and goes on. The inner min keeps the
  // subtraction from wrapping when the buffer is already larger; n is then 0 and the flush makes
  // room. The loop therefore relies on flush emptying the buffer, which needs a sink.
  while (!s.empty()) {
    const std::size_t n = std::min(FLUSH_AT - std::min(buf.size(), FLUSH_AT), s.size());
    buf.append(s.substr(0, n));
    s.remove_prefix(n);
    if (buf.size() >= FLUSH_AT) flush();
  }
}

void Out::put_escaped_in_pieces(std::string_view s) {
  // A slice grows at most sixfold when escaped. It ends on a character boundary, so that an
  // escaping may look at whole characters.
  constexpr std::size_t slice = FLUSH_AT / 8;
  while (!s.empty()) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back while the byte
    // after it is one of them. Stopping at n = 1 keeps the loop advancing even on a run of stray
    // continuation bytes.
    std::size_t n = std::min(slice, s.size());
    while (n < s.size() && n > 1 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    // With slices of FLUSH_AT / 8 and sixfold growth, one slice adds at most three quarters of
    // FLUSH_AT, so a buffer below the mark stays below twice its size before it is flushed.
    escape_fn(buf, s.substr(0, n));
    s.remove_prefix(n);
    if (buf.size() >= FLUSH_AT) flush();
  }
}

// Every line begins with the indentation; line breaks are never escaped, so a text is escaped line
// by line.
void Out::write_indented(std::string_view s, bool escape) {
  while (!s.empty()) {
    // The indentation waits until there is text for the line, and line_start carries over between
    // calls. With an indent of two spaces "a\n" writes "  a\n", and the next call's "b" gets its
    // own two spaces; if no text follows, no trailing blanks appear.
    if (line_start) {
      // Nested partials stack their indentations, outermost first, and the indentation itself is
      // not escaped.
      for (std::string_view indent : indents) put(indent);
      line_start = false;
    }
    const std::size_t nl = s.find('\n');
    const std::string_view line = nl == std::string_view::npos ? s : s.substr(0, nl + 1);
    if (escape) {
      put_escaped(line);
    } else {
      put(line);
    }
    // The text ended inside a line, so line_start stays false and the next write continues that
    // line without indentation.
    if (nl == std::string_view::npos) break;
    s.remove_prefix(nl + 1);
    line_start = true;
  }
}

// Without a sink the text simply stays in buf, which is how rendering into a string works. After a
// failed write, later text is dropped so the buffer does not grow, and the first error is kept.
void Out::flush() {
  if (!sink || buf.empty() || error) {
    if (error) buf.clear();
    return;
  }
  auto r = sink->write(buf);
  // Cleared before the result is examined, so a piece whose write failed is not handed to the sink
  // again.
  buf.clear();
  if (!r) error = r.error();
}

// ----- renderer -----

Renderer::Renderer(const Registry::Impl& registry, const json::Value& root, Out& out)
    : reg_(registry), root_(root.view()), out_(&out) {
  // Captures made by render_into and staged native output copy this function from the current Out,
  // so setting it here covers them too.
  out.escape_fn = registry.escape;
}

void Renderer::log(LogLevel level, std::string_view message) const {
  if (reg_.log) reg_.log(level, message);
}

// Switches to the per-template caches that sites and name hints index into, so it must run before
// any node of tpl is rendered and again on the way back. The caches stay for the renderer's
// lifetime: a partial called in a loop finds its resolved helpers and partials from the round
// before.
void Renderer::enter_template(const TemplateData* tpl) {
  if (tpl == template_) return;
  template_ = tpl;
  name_count_ = tpl->root->name_site_count;
  for (TemplateSites& t : template_sites_) {
    if (t.tpl == tpl) {
      sites_ = t.sites.get();
      names_ = t.names.get();
      return;
    }
  }
  // The arrays are value-initialised and live on the heap. Growing template_sites_ moves the
  // owning pointers but not the arrays, so sites_, names_ and references to a Site stay valid.
  template_sites_.push_back(TemplateSites{tpl, std::make_unique<Site[]>(tpl->root->site_count),
                                          std::make_unique<std::uint32_t[]>(name_count_)});
  sites_ = template_sites_.back().sites.get();
  names_ = template_sites_.back().names.get();
}

// The member or element a path segment names.
std::optional<json::Value> Renderer::child(const json::Value& v, const Segment& s) const {
  if (v.is_object()) {
    // The hint remembers, per place in the template, where the name was found last, which pays off
    // when a loop visits objects of the same shape.
    std::uint32_t* hint = name_hint(s);
    return hint ? v.find(s.name, hint) : v.find(s.name);
  }
  // Arrays answer only to index segments within range. `length` is not handled here; lookup and
  // the lookup helper try it after this returns nothing.
  if (v.is_array() && s.is_index && s.index < v.size()) return v[s.index];
  return std::nullopt;
}

const json::Value* Renderer::local(const LocalVariables& block, const Segment& s) const {
  const auto& vars = block.vars_;
  std::uint32_t* hint = name_hint(s);
  // The remembered position is checked against the name before use, since the same segment can
  // meet blocks whose variables are ordered differently. On a mismatch the scan below finds the
  // variable and updates the hint.
  if (hint && *hint < vars.size() && vars[*hint].first == s.name) return &vars[*hint].second;
  for (std::size_t i = 0; i < vars.size(); ++i) {
    if (vars[i].first == s.name) {
      if (hint) *hint = static_cast<std::uint32_t>(i);
      return &vars[i].second;
    }
  }
  return nullptr;
}

Status Renderer::render_root(const TemplateData& tpl) {
  // The outermost context frame. render_program reads depth_->ctx at once, so depth_ must be set
  // before it is called.
  DepthFrame top{&root_, nullptr};
  depth_ = &top;
  // Gives `@name` variables a block to live in at the top level; without one, lookup would report
  // them missing there.
  push_block();
  enter_template(&tpl);
  auto r = render_program(tpl.root.get(), root_);
  // Also after a failure: the destination receives everything produced before it, as if each piece
  // had been written at once.
  out_->flush();
  if (!r) return r;
  return check_out();
}

// Runs before the program's body, so an inline partial can be called above the place where it is
// defined. Definitions stay registered after the program ends, and a later one of the same name
// replaces the earlier.
Status Renderer::register_inline_partials(const Program& p) {
  for (const Node* d : p.inline_partials) {
    auto name = eval(*d->call.params[0]);
    if (!name) return std::unexpected(std::move(name).error());
    // Cleared after the name was evaluated, because evaluating it may run a helper that uses
    // scratch_ too.
    scratch_.clear();
    append_value_text(scratch_, name->value());
    // The defining template is kept with the program, as its sites, name hints and error positions
    // only make sense in that template.
    const InlinePartial defined{d->program.get(), template_};
    auto [it, added] = inline_partials_.try_emplace(scratch_, defined);
    // Registering the same definition again, as a loop body does in each round, leaves the
    // generation alone, so the partials already resolved by call sites stay valid.
    if (!added && it->second.program == defined.program && it->second.tpl == defined.tpl) continue;
    it->second = defined;
    // Makes each call site resolve its partial again. A new name counts as well, since it may hide
    // a registered template.
    ++inline_generation_;
  }
  return {};
}

Status Renderer::render_program(const Program* p, const json::Value& ctx, const Param* bps, std::size_t nbp) {
  if (!p) return {};
  // A loaded template builds a body when it is first rendered.
  if (p->lazy && !p->lazy->ready()) [[unlikely]] {
    if (auto built = build_lazy_body(*p); !built) return std::unexpected(RenderError::other(built.error().message()));
  }
  if (nesting_ >= reg_.limits.max_nesting) return std::unexpected(RenderError::nesting_limit(reg_.limits.max_nesting));
  if (reg_.limits.max_steps && ++steps_ > reg_.limits.max_steps)
    return std::unexpected(RenderError::step_limit(reg_.limits.max_steps));
  const Restore nesting(nesting_, nesting_ + 1);
  const Restore depth(depth_);
  const Restore bp(bp_);
  DepthFrame frame{&ctx, depth_};
  if (&ctx != depth_->ctx && !same_context(ctx, *depth_->ctx)) depth_ = &frame;
  BpFrame bpf{bps, nbp, bp_};
  if (!p->block_params.empty()) bp_ = &bpf;

  Status result;
  if (!p->inline_partials.empty()) result = register_inline_partials(*p);
  if (result) {
    for (const Node& n : p->body) {
      result = render_node(n);
      if (result) result = check_out();
      if (!result) {
        RenderError& e = result.error();
        if (!e.location()) {
          const LineColumn at = line_column(template_->source, n.offset);
          e.set_location(Location{template_->name, at.line, at.column});
        }
        break;
      }
    }
  }
  return result;
}

Status Renderer::render_node(const Node& n) {
  switch (n.kind) {
    case NodeKind::Content: out_->write(n.value); return {};
    case NodeKind::Comment:
    // Inline partials were registered when the program began, so they write nothing where they
    // stand.
    case NodeKind::InlinePartial: return {};
    case NodeKind::Mustache: return render_mustache(n);
    case NodeKind::Block: return render_block(n);
    case NodeKind::Partial:
    case NodeKind::PartialBlock: return render_partial(n);
  }
  return {};
}

const HelperEntry* Renderer::find_helper(std::string_view name) const {
  auto it = reg_.helpers.find(name);
  return it == reg_.helpers.end() ? nullptr : &it->second;
}

const HelperEntry* Renderer::helper_at(std::uint32_t index, const Expr& head) {
  Site& s = site(index);
  // The absence of a helper is remembered as well, so a plain variable in a loop costs one
  // registry search. The head must have at least one part.
  if (!s.helper_known) {
    s.helper = find_helper(head.parts[0].name);
    s.helper_known = true;
  }
  return s.helper;
}

Param Renderer::lookup(const Expr& e) const {
  // Values read here are views of the data or of values the renderer holds, or share the local
  // variable's value: helpers may replace local variables while the value is still in use (as the
  // collection of an `each`, a context or a partial's context).
  json::Value v;
  std::size_t start = 0;
  if (e.bp_index >= 0) {
    const BpFrame* f = bp_;
    // bp_depth counts outwards over the programs that declare parameters, 0 being the innermost.
    for (int d = 0; f && d < e.bp_depth; ++d) f = f->up;
    if (!f || static_cast<std::size_t>(e.bp_index) >= f->count) return Param::missing(e.original);
    const Param& p = f->values[e.bp_index];
    if (p.is_missing()) return Param::missing(e.original);
    v = p.value();
    start = 1;
  } else if (e.data) {
    if (e.parts.empty()) return Param::missing(e.original);
    switch (e.data_var) {
      case DataVar::Root: v = root_; break;
      case DataVar::PartialBlock:
        // A negative current_pb_ means that no partial block is active.
        if (current_pb_ < 0) return Param::missing(e.original);
        v = TRUE_VALUE;
        break;
      case DataVar::Named: {
        // The depth counts blocks outwards from the innermost. With three blocks, depth 1 reads
        // blocks_[1]; a depth of 3 reaches past the outermost and is missing.
        if (e.depth >= nblocks_) return Param::missing(e.original);
        const json::Value* local = this->local(blocks_[nblocks_ - 1 - e.depth], e.parts[0]);
        if (!local) return Param::missing(e.original);
        if (e.parts.size() == 1) return Param(*local, e.original);
        v = *local;
      }
    }
    start = 1;
  } else {
    const DepthFrame* f = depth_;
    // One frame per `../`. Going above the outermost context gives a missing value, not an error.
    for (std::uint32_t d = 0; f && d < e.depth; ++d) f = f->up;
    if (!f) return Param::missing(e.original);
    if (reg_.compat && !e.scoped && e.depth == 0 && !e.parts.empty()) {
      // Mustache lookup: the first context, innermost first, where the name holds a value.
      std::optional<json::Value> found;
      for (const DepthFrame* g = f; g && !found; g = g->up) {
        std::optional<json::Value> c = child(*g->ctx, e.parts[0]);
        // A null does not end the search, so an outer context can supply the value. A name that is
        // null or absent everywhere is missing.
        if (c && !c->is_null()) found = std::move(c);
      }
      if (!found) return Param::missing(e.original);
      v = std::move(*found);
      start = 1;
    } else {
      v = *f->ctx;
    }
  }
  for (std::size_t i = start; i < e.parts.size(); ++i) {
    const Segment& s = e.parts[i];
    std::optional<json::Value> c = child(v, s);
    if (!c) {
      // Only the last segment can mean the built-in length, and only where no member was found, so
      // an object's own "length" member is read as data. Strings are measured in UTF-16 units as
      // in JavaScript: a character outside the basic plane counts as 2.
      if (s.is_length && i + 1 == e.parts.size() && (v.is_array() || v.is_string())) {
        const std::size_t n = v.is_array() ? v.size() : unicode::utf16_length(v.as_string());
        return Param(json::Value(n));
      }
      return Param::missing(e.original);
    }
    v = std::move(*c);
  }
  return Param(std::move(v), e.original);
}

Renderer::Result Renderer::eval(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Path: return lookup(e);
    case ExprKind::Literal: return e.undefined ? Param::missing() : Param(e.literal.view());
    case ExprKind::SubExpr: return eval_subexpr(e);
  }
  return Param::missing();
}

Renderer::Result Renderer::eval_subexpr(const Expr& e) {
  const Call& c = *e.call;
  if (e.head_kind == HeadKind::Simple) return lookup(*c.head);
  const HelperEntry* h = c.head->simple_id() ? helper_at(e.site, *c.head) : nullptr;
  if (!h) {
    // Without arguments, a name that is no helper gives a missing value if the data has nothing or
    // null for it. If the data does hold a value, or if arguments are given, the sub-expression
    // cannot be a call and fails.
    if (c.params.empty() && c.hash.empty()) {
      Param v = lookup(*c.head);
      if (v.is_missing() || v.value().is_null()) return Param::missing();
    }
    return std::unexpected(RenderError::missing_helper(c.head->original));
  }
  return call_helper(*h, c.head->parts[0].name, c, nullptr, nullptr, false);
}

Status Renderer::eval_args(const Call& call, Args& args) {
  // Positional arguments are evaluated before the hash, and the first failure ends the evaluation.
  for (const ExprPtr& p : call.params) {
    auto v = eval(*p);
    if (!v) return std::unexpected(std::move(v).error());
    args.params.push_back(std::move(*v));
  }
  for (const HashPair& h : call.hash) {
    auto v = eval(*h.value);
    if (!v) return std::unexpected(std::move(v).error());
    args.hash.push_back(HashEntry{h.key, std::move(*v)});
  }
  return {};
}

Renderer::Result Renderer::call_helper(const HelperEntry& h, std::string_view name, const Call& call,
                                       const Program* program, const Program* inverse, bool escaped) {
  Args args;
  if (auto r = eval_args(call, args); !r) return std::unexpected(std::move(r).error());
  CallFrame frame{name, args.params.span(), Hash(args.hash.span()), program, inverse, escaped};
  if (h.builtin != Builtin::None) return run_builtin(h.builtin, frame);
  if (nesting_ >= reg_.limits.max_nesting) return std::unexpected(RenderError::nesting_limit(reg_.limits.max_nesting));
  const Restore nesting(nesting_, nesting_ + 1);
  HelperContext ctx(*this, frame);
  Result result;
  try {
    auto r = h.fn(ctx);
    if (r)
      result = Param(std::move(*r));
    else
      result = std::unexpected(std::move(r).error());
  } catch (const std::bad_alloc&) {
    result = std::unexpected(RenderError::other(fmt::format("helper `{}` failed: out of memory", name)));
  } catch (const std::exception& ex) {
    result = std::unexpected(RenderError::other(fmt::format("helper `{}` failed: {}", name, ex.what())));
  }
  return result;
}

void Renderer::write_value(const json::Value& v, bool escaped) {
  switch (v.kind()) {
    case json::Kind::String:
      if (escaped)
        out_->write_escaped(v.as_string());
      else
        out_->write(v.as_string());
      return;
    case json::Kind::Null: return;
    case json::Kind::Bool: out_->write(v.as_bool() ? "true" : "false"); return;
    default: {
      // scratch_ is reused to save an allocation per value. No other code runs between filling and
      // writing it.
      scratch_.clear();
      append_value_text(scratch_, v);
      // Numbers, like booleans above, are written without going through the escape function.
      // Arrays and objects are escaped because an array's elements can be strings.
      if (escaped && !v.is_number())
        out_->write_escaped(scratch_);
      else
        out_->write(scratch_);
    }
  }
}

std::expected<const HelperEntry*, RenderError> Renderer::head_helper(const Node& n) {
  const Expr& head = *n.call.head;
  // A Helper head has to name a registered helper or the rendering fails. An Ambiguous head may
  // name one, and a null result tells the caller to look the name up in the data instead; other
  // heads go straight to the data.
  if (n.head_kind == HeadKind::Helper) {
    const HelperEntry* h = head.simple_id() ? helper_at(n.site, head) : nullptr;
    if (!h) return std::unexpected(RenderError::missing_helper(head.original));
    return h;
  }
  return n.head_kind == HeadKind::Ambiguous ? helper_at(n.site, head) : nullptr;
}

Status Renderer::render_mustache(const Node& n) {
  const Call& c = n.call;
  const Expr& head = *c.head;
  Result v;
  auto found = head_helper(n);
  if (!found) return std::unexpected(std::move(found).error());
  const HelperEntry* h = *found;
  // A helper takes precedence over a member of the same name in the context.
  if (h) {
    v = call_helper(*h, head.parts[0].name, c, nullptr, nullptr, n.escaped);
    if (!v) return std::unexpected(std::move(v).error());
  } else {
    v = lookup(head);
    // Strict mode rejects missing names only. A member that is present but null passes and writes
    // nothing.
    if (v->is_missing() && reg_.strict) return std::unexpected(RenderError::missing_variable(head.original));
  }
  write_value(v->value(), n.escaped);
  return {};
}

Status Renderer::render_block(const Node& n) {
  const Call& c = n.call;
  const Expr& head = *c.head;
  auto found = head_helper(n);
  if (!found) return std::unexpected(std::move(found).error());
  const HelperEntry* h = *found;
  // Calls with a hash, such as includeZero, or with a wrong number of arguments go on to
  // run_builtin, which reads the option or reports the error. The test for falsy must stay equal
  // to the one there without includeZero.
  if (h && (h->builtin == Builtin::If || h->builtin == Builtin::Unless) && c.params.size() == 1 && c.hash.empty() &&
      (n.program || n.inverse)) {
    // The common conditional, without building a call frame.
    auto v = eval(*c.params[0]);
    if (!v) return std::unexpected(std::move(v).error());
    bool falsy = !js_truthy(v->value()) || is_empty_value(v->value());
    bool take_block = h->builtin == Builtin::If ? !falsy : falsy;
    return render_program(take_block ? n.program.get() : n.inverse.get(), *depth_->ctx);
  }
  if (h && h->builtin == Builtin::Each && c.params.size() == 1 && c.hash.empty() && (n.program || n.inverse)) {
    // The common loop, without building a call frame.
    auto v = eval(*c.params[0]);
    if (!v) return std::unexpected(std::move(v).error());
    // A reference into v, which stays alive until the loop has finished.
    const json::Value& collection = v->value();
    if (collection.is_container() && !collection.empty()) return each_iteration(collection, n.program.get());
    return render_program(n.inverse.get(), *depth_->ctx);
  }
  if (h) {
    // Built-in block helpers write their bodies straight to out_ and return an empty value. What a
    // registered helper returns is written below unescaped.
    auto v = call_helper(*h, head.parts[0].name, c, n.program.get(), n.inverse.get(), false);
    if (!v) return std::unexpected(std::move(v).error());
    write_value(v->value(), false);
    return {};
  }
  Param v = lookup(head);
  return render_section(v, n.program.get(), n.inverse.get());
}

Status Renderer::render_section(const Param& value, const Program* program, const Program* inverse) {
  // A block whose head is data. Unlike `if`, 0 and "" render the block with that value as context;
  // only missing, null, false and an empty array select the inverse. `true` keeps the current
  // context, and an array is iterated.
  const json::Value& v = value.value();
  if (value.is_missing() || v.is_null() || (v.is_bool() && !v.as_bool())) {
    return render_program(inverse, *depth_->ctx);
  }
  if (v.is_bool()) return render_program(program, *depth_->ctx);
  if (v.is_array()) {
    if (v.empty()) return render_program(inverse, *depth_->ctx);
    return each_iteration(v, program);
  }
  return render_program(program, v);
}

namespace {
// Sets a variable that usually sits at `slot` (the engine's own variables keep their places).
void set_at(std::vector<std::pair<std::string, json::Value>>& vars, std::size_t slot, std::string_view name,
            json::Value value) {
  // The expected place is tried first. If the variable sits elsewhere, the loop finds it by name,
  // and otherwise it is added at the end, so a name occurs at most once.
  if (slot < vars.size() && vars[slot].first == name) {
    vars[slot].second = std::move(value);
    return;
  }
  for (auto& [k, v] : vars) {
    if (k == name) {
      v = std::move(value);
      return;
    }
  }
  vars.emplace_back(std::string(name), std::move(value));
}
}  // namespace

namespace {
// Puts a scalar into a variable's place, without a temporary to move from.
template <class T>
void put_scalar(json::Value& slot, T value) {
  // The slot must hold a live value on entry, and nothing may come between destroying it and
  // building the new one.
  slot.~Value();
  ::new (&slot) json::Value(value);
}
void put_bool(json::Value& slot, bool value) {
  // In a loop, `first` and `last` change only near the ends, so most rounds need no write.
  if (!slot.is_bool() || slot.as_bool() != value) put_scalar(slot, value);
}
}  // namespace

Status Renderer::each_iteration(const json::Value& collection, const Program* program) {
  push_block();
  const PopBlock pop(*this);
  const std::size_t level = nblocks_ - 1;
  const bool want_bps = program && !program->block_params.empty();
  Param bps[2];
  Status result;
  const std::size_t count = collection.size();
  const bool array = collection.is_array();
  for (std::size_t i = 0; i < count; ++i) {
    const json::Value item = array ? collection[i] : collection.member(i).value;
    LocalVariables& block = blocks_[level];
    auto& vars = block.vars_;
    if (block.loop_slots_) {
      put_bool(vars[0].second, i == 0);
      put_scalar(vars[1].second, i);
      put_bool(vars[2].second, i + 1 == count);
      if (array) {
        put_scalar(vars[3].second, i);
      } else {
        vars[3].second = collection.key_at(i);
      }
    } else {
      set_at(vars, 0, "first", json::Value(i == 0));
      set_at(vars, 1, "index", json::Value(i));
      set_at(vars, 2, "last", json::Value(i + 1 == count));
      set_at(vars, 3, "key", array ? json::Value(i) : collection.key_at(i));
      block.loop_slots_ =
          vars[0].first == "first" && vars[1].first == "index" && vars[2].first == "last" && vars[3].first == "key";
    }
    if (want_bps) {
      bps[0] = Param(item);
      bps[1] = Param(array ? json::Value(i) : collection.key_at(i));
    }
    result = render_program(program, item, want_bps ? bps : nullptr, want_bps ? 2 : 0);
    if (!result) break;
  }
  return result;
}

Status Renderer::render_in_new_block(const Program* p, const json::Value& ctx, std::span<const json::Value> bps,
                                     LocalVariables locals) {
  SmallVec<Param, 4> params;
  for (const json::Value& b : bps) params.push_back(Param(b));
  push_block() = std::move(locals);
  const PopBlock pop(*this);
  return render_program(p, ctx, params.span().data(), params.size());
}

std::expected<std::string, RenderError> Renderer::render_to_string(const Program* p) {
  std::string text;
  auto r = render_into(p, text);
  // Text written before the failure is discarded with the string.
  if (!r) return std::unexpected(std::move(r).error());
  return text;
}

Status Renderer::render_into(const Program* p, std::string& text) {
  Out capture;
  capture.escape_fn = out_->escape_fn;
  capture.buf.swap(text);
  // The text goes back to the caller, and the output to where it was, however the block ends.
  struct GiveBack {
    Out& capture;
    std::string& text;
    ~GiveBack() { capture.buf.swap(text); }
  } give_back{capture, text};
  const Restore out(out_, &capture);
  return render_program(p, *depth_->ctx);
}

namespace {
struct IndentGuard {
  Out* out;
  bool active;
  IndentGuard(Out* o, std::string_view indent) : out(o), active(!indent.empty()) {
    // An empty indentation leaves line_start alone, so a partial called in the middle of a line
    // continues that line. Otherwise the partial's first text starts an indented line, and the
    // destructor takes the indentation off on each way out.
    if (active) {
      out->indents.push_back(indent);
      out->line_start = true;
    }
  }
  ~IndentGuard() {
    if (active) out->indents.pop_back();
  }
};
}  // namespace

Status Renderer::render_partial(const Node& n) {
  const Call& c = n.call;
  if (n.kind == NodeKind::Partial && c.params.empty() && c.hash.empty() && c.head->kind != ExprKind::SubExpr &&
      !n.calls_partial_block) {
    // A partial called by name in the caller's context, the common call, without the set-up for
    // other contexts, hashes and partial blocks.
    const Site& found = resolve_partial(n, c.head->original);
    // A name that does not resolve falls through to the general path, which reports the missing
    // partial.
    if (found.partial) {
      if (partial_depth_ >= reg_.limits.max_partial_depth)
        return std::unexpected(RenderError::partial_limit(reg_.limits.max_partial_depth));
      return render_partial_body(n, found, *depth_->ctx);
    }
  }
  std::string dynamic_name;
  std::string_view name;
  if (c.head->kind == ExprKind::SubExpr) {
    // A partial named by a sub-expression: the text of its value is the name, so it can differ
    // from call to call.
    auto v = eval(*c.head);
    if (!v) return std::unexpected(std::move(v).error());
    append_value_text(dynamic_name, v->value());
    name = dynamic_name;
  } else {
    name = c.head->original;
  }

  Param ctx_param;
  if (!c.params.empty()) {
    auto v = eval(*c.params[0]);
    if (!v) return std::unexpected(std::move(v).error());
    ctx_param = std::move(*v);
  } else {
    ctx_param = Param(*depth_->ctx);
  }
  const json::Value* ctx = &ctx_param.value();
  json::Value merged;
  if (!c.hash.empty()) {
    // The context's members with the hash over them; a hash value that does not resolve removes
    // the member.
    SmallVec<Param, 4> values;
    // The values are all evaluated before the builder is started, so no helper run by one of them
    // can come between its calls.
    for (const HashPair& h : c.hash) {
      auto v = eval(*h.value);
      if (!v) return std::unexpected(std::move(v).error());
      values.push_back(std::move(*v));
    }
    const std::span<const Param> given = values.span();
    json::Builder& b = builder();
    b.begin_object();
    // A context that is not an object contributes no members, and the partial then sees the hash
    // alone.
    if (ctx->is_object()) {
      // The search per member is needed only if some hash value is missing. Context {a:1, b:2}
      // with b missing and c=4 gives {a:1, c:4}.
      const bool removes = std::any_of(given.begin(), given.end(), [](const Param& p) { return p.is_missing(); });
      for (const json::Member m : ctx->members()) {
        if (removes) {
          // The hash is sorted by key.
          const auto it = std::lower_bound(c.hash.begin(), c.hash.end(), m.key,
                                           [](const HashPair& h, std::string_view key) { return h.key < key; });
          if (it != c.hash.end() && it->key == m.key &&
              given[static_cast<std::size_t>(it - c.hash.begin())].is_missing())
            continue;
        }
        b.key(m.key).value(m.value);
      }
    }
    // Written after the context's members, so for a key in both the hash value comes second and
    // has to win in the builder.
    for (std::size_t i = 0; i < given.size(); ++i) {
      if (!given[i].is_missing()) b.key(c.hash[i].key).value(given[i].value());
    }
    b.end_object();
    merged = b.finish_value();
    ctx = &merged;
  }

  if (partial_depth_ >= reg_.limits.max_partial_depth)
    return std::unexpected(RenderError::partial_limit(reg_.limits.max_partial_depth));

  // Taken before a new frame becomes current, because `@partial-block` in this call means the
  // block passed to the surrounding partial.
  const int caller_pb = current_pb_;
  bool pushed_pb = false;
  if (n.kind == NodeKind::PartialBlock) {
    // Records the scope in which the block was written. The partial renders it later from its own
    // scope, but names and `../` in the block must still resolve as they do here.
    partial_blocks_.push_back(PartialBlockFrame{n.program.get(), template_, depth_, bp_, current_pb_});
    pushed_pb = true;
  }
  struct PbGuard {
    Renderer* r;
    bool pushed;
    int saved;
    ~PbGuard() {
      if (pushed) r->partial_blocks_.pop_back();
      r->current_pb_ = saved;
    }
  } pb_guard{this, pushed_pb, current_pb_};

  // For a name known from the template the flag on the node decides; a computed name is compared
  // as text.
  if (dynamic_name.empty() ? n.calls_partial_block : name == "@partial-block") {
    if (caller_pb < 0) return std::unexpected(RenderError::missing_partial(std::string(name)));
    if (pushed_pb) current_pb_ = static_cast<int>(partial_blocks_.size()) - 1;
    return render_partial_block(caller_pb, *ctx, n);
  }

  // A computed name gets a Site of its own. The cached one belongs to the place in the template
  // and holds one name's result, which would be wrong once the name changes.
  Site dynamic;
  const Site* found = &dynamic;
  if (c.head->kind != ExprKind::SubExpr) {
    found = &resolve_partial(n, name);
  } else if (auto it = inline_partials_.find(name); it != inline_partials_.end()) {
    dynamic.partial = it->second.program;
    dynamic.partial_tpl = it->second.tpl;
  } else if (auto t = reg_.templates.find(name); t != reg_.templates.end()) {
    dynamic.partial = t->second->root.get();
    dynamic.partial_tpl = t->second.get();
  }
  if (found->partial) {
    // found
  } else if (pushed_pb) {
    // A missing partial called as a block renders its block instead.
    current_pb_ = static_cast<int>(partial_blocks_.size()) - 1;
    return render_partial_block(current_pb_, *ctx, n);
  } else {
    return std::unexpected(RenderError::missing_partial(std::string(name)));
  }
  if (pushed_pb) {
    // From here on `@partial-block` in the partial's body finds the block just pushed.
    current_pb_ = static_cast<int>(partial_blocks_.size()) - 1;
    // Inline partials defined in the block are there for the partial to call (layout slots).
    if (auto r = register_inline_partials(*n.program); !r) return r;
  }

  return render_partial_body(n, *found, *ctx);
}

Status Renderer::render_partial_body(const Node& n, const Site& found, const json::Value& ctx) {
  if (found.native && n.kind == NodeKind::Partial && native_applies(*found.native)) {
    IndentGuard indent(out_, n.indent);
    if (out_->sink == nullptr) {
      // Into a string: what a rendering that steps aside wrote is cut off again.
      const std::size_t written = out_->buf.size();
      const bool line_start = out_->line_start;
      PartialCall call(*out_, ctx);
      if (found.native->render(call) || call.committed()) return {};
      out_->buf.resize(written);
      out_->line_start = line_start;
    } else {
      // Into a writer, which may have been handed part of it: the rendering waits in a string
      // until it is done or commits.
      Out staged;
      staged.escape_fn = out_->escape_fn;
      PartialCall call(staged, ctx, out_);
      const bool rendered = found.native->render(call);
      if (call.committed()) return {};
      if (rendered) {
        out_->write(staged.buf);
        return {};
      }
    }
  }
  const Program* target = found.partial;
  const Restore depth(depth_);
  const Restore bp(bp_, nullptr);
  const LeaveTemplate leave(*this);
  DepthFrame base{&ctx, reg_.compat ? depth_ : nullptr};
  if (!(reg_.compat && same_context(ctx, *depth_->ctx))) depth_ = &base;
  enter_template(found.partial_tpl);
  const Restore partial_depth(partial_depth_, partial_depth_ + 1);
  IndentGuard indent(out_, n.indent);
  return render_program(target, ctx);
}

const Site& Renderer::resolve_partial(const Node& n, std::string_view name) {
  Site& s = site(n.site);
  // The result, including "not found", holds as long as no inline partial has been defined or
  // changed. It is stored per call site, so name must be the same on each call for the same node.
  if (s.partial_generation == inline_generation_) return s;
  s.partial_generation = inline_generation_;
  s.partial = nullptr;
  s.native = nullptr;
  // Inline partials come before registered templates of the same name.
  if (auto it = inline_partials_.find(name); it != inline_partials_.end()) {
    s.partial = it->second.program;
    s.partial_tpl = it->second.tpl;
  } else if (auto t = reg_.templates.find(name); t != reg_.templates.end()) {
    s.partial = t->second->root.get();
    s.partial_tpl = t->second.get();
  }
  for (const auto& native : reg_.natives) {
    // Matching is by program and not by name, so a native entry is not used when an inline partial
    // has taken over the name.
    if (native->program != s.partial) continue;
    // The native rendering also stands for the partials it depends on. If one of those names now
    // leads to a different program or to none, the template itself has to be rendered.
    const bool dependencies_hold =
        std::all_of(native->dependencies.begin(), native->dependencies.end(), [&](const auto& dependency) {
          const auto it = inline_partials_.find(dependency.first);
          return it != inline_partials_.end() && it->second.program == dependency.second;
        });
    if (dependencies_hold) s.native = native.get();
    break;
  }
  return s;
}

// The body of a native partial nests a few levels of blocks and partials; near the limits the body
// itself might fail, and must then fail as it would. With a step limit every block counts.
bool Renderer::native_applies(const NativePartialEntry&) const {
  // With a max_nesting of 100, native rendering is used up to a nesting of 36; beyond that the
  // program runs and meets the limit where it should.
  constexpr std::size_t ROOM = 64;
  return reg_.limits.max_steps == 0 && nesting_ + ROOM <= reg_.limits.max_nesting &&
         partial_depth_ + ROOM <= reg_.limits.max_partial_depth;
}

Status Renderer::render_partial_block(int index, const json::Value& ctx, const Node& call) {
  PartialBlockFrame f = partial_blocks_[static_cast<std::size_t>(index)];
  const Restore depth(depth_, f.depth);
  const Restore bp(bp_, f.bp);
  const Restore pb(current_pb_, f.outer);
  const LeaveTemplate leave(*this);
  enter_template(f.tpl);
  const Restore partial_depth(partial_depth_, partial_depth_ + 1);
  IndentGuard indent(out_, call.indent);
  return render_program(f.program, ctx);
}

// ----- built-in helpers -----

Renderer::Result Renderer::run_builtin(Builtin b, const CallFrame& f) {
  auto need = [&](std::size_t n) -> Status {
    for (std::size_t i = 0; i < n; ++i)
      if (i >= f.params.size()) return std::unexpected(RenderError::missing_param(std::string(f.name), i));
    return {};
  };
  auto block_needed = [&]() -> Status {
    if (!f.program && !f.inverse) return std::unexpected(RenderError::block_content_required(std::string(f.name)));
    return {};
  };
  auto done = [](Status s) -> Result {
    if (!s) return std::unexpected(std::move(s).error());
    return Param();
  };
  switch (b) {
    case Builtin::If:
    case Builtin::Unless: {
      if (f.params.size() != 1)
        return std::unexpected(RenderError::other(fmt::format("#{} requires exactly one argument", f.name)));
      if (auto s = block_needed(); !s) return done(s);
      const json::Value& v = f.params[0].value();
      const Param* zero = f.hash.get("includeZero");
      bool include_zero = zero && js_truthy(zero->value());
      bool falsy = (!include_zero && !js_truthy(v)) || is_empty_value(v);
      bool take_block = b == Builtin::If ? !falsy : falsy;
      return done(render_program(take_block ? f.program : f.inverse, *depth_->ctx));
    }
    case Builtin::Each: {
      if (f.params.empty()) return std::unexpected(RenderError::other("Must pass iterator to #each"));
      if (f.params.size() > 1) return std::unexpected(RenderError::other("#each requires exactly one argument"));
      if (auto s = block_needed(); !s) return done(s);
      const json::Value& v = f.params[0].value();
      if (v.is_container() && !v.empty()) return done(each_iteration(v, f.program));
      return done(render_program(f.inverse, *depth_->ctx));
    }
    case Builtin::With: {
      if (f.params.size() != 1) return std::unexpected(RenderError::other("#with requires exactly one argument"));
      if (auto s = block_needed(); !s) return done(s);
      const Param& p = f.params[0];
      if (is_empty_value(p.value())) return done(render_program(f.inverse, *depth_->ctx));
      push_block();
      const PopBlock pop(*this);
      return done(render_program(f.program, p.value(), &p, 1));
    }
    case Builtin::Lookup: {
      if (f.params.size() < 2) {
        if (auto s = need(2); !s) return done(s);
      }
      if (f.params.size() > 2) return std::unexpected(RenderError::other("lookup requires exactly two arguments"));
      const Param& obj = f.params[0];
      const json::Value& key = f.params[1].value();
      // What is read from a value made for this call (a helper's result) owns its share of it, so it
      // outlives the call.
      if (!js_truthy(obj.value())) return obj.is_missing() ? Param::missing() : Param(obj.value());
      const json::Value& o = obj.value();
      Segment seg;
      seg.site = UINT32_MAX;  // made here: no place to remember
      if (key.is_string()) {
        seg.name = std::string(key.as_string());
      } else {
        append_value_text(seg.name, key);
        if (key.is_null()) seg.name = "null";
      }
      if (key.is_unsigned()) {
        seg.is_index = true;
        seg.index = key.as_unsigned();
      } else if (key.is_string()) {
        const std::string& s = seg.name;
        if (!s.empty() && s.size() <= 18 &&
            std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
            (s.size() == 1 || s[0] != '0')) {
          seg.is_index = true;
          seg.index = std::stoull(s);
        }
        seg.is_length = s == "length";
      }
      if (std::optional<json::Value> c = child(o, seg)) return Param(std::move(*c));
      if (seg.is_length && (o.is_array() || o.is_string()))
        return Param(json::Value(o.is_array() ? o.size() : unicode::utf16_length(o.as_string())));
      return Param::missing();
    }
    case Builtin::Raw: {
      if (auto s = block_needed(); !s) return done(s);
      return done(render_program(f.program, *depth_->ctx));
    }
    case Builtin::Log: {
      LogLevel level = LogLevel::Info;
      if (const Param* l = f.hash.get("level")) {
        const json::Value& v = l->value();
        if (v.is_string()) {
          std::string s(v.as_string());
          std::transform(s.begin(), s.end(), s.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
          if (s == "debug")
            level = LogLevel::Debug;
          else if (s == "warn")
            level = LogLevel::Warn;
          else if (s == "error")
            level = LogLevel::Error;
        } else if (v.is_number()) {
          const double d = v.to_double();
          level = d <= 0 ? LogLevel::Debug : d < 2 ? LogLevel::Info : d < 3 ? LogLevel::Warn : LogLevel::Error;
        }
      }
      std::string message;
      for (std::size_t i = 0; i < f.params.size(); ++i) {
        if (i) message += ' ';
        const json::Value& v = f.params[i].value();
        if (f.params[i].is_missing())
          message += "undefined";
        else if (v.is_container())
          json::append_json_text(message, v);
        else if (v.is_null())
          message += "null";
        else
          append_value_text(message, v);
      }
      log(level, message);
      return Param::missing();
    }
    case Builtin::Eq:
    case Builtin::Ne: {
      if (auto s = need(2); !s) return done(s);
      bool eq = f.params[0].value() == f.params[1].value();
      return Param(json::Value(b == Builtin::Eq ? eq : !eq));
    }
    case Builtin::Gt:
    case Builtin::Gte:
    case Builtin::Lt:
    case Builtin::Lte: {
      if (auto s = need(2); !s) return done(s);
      auto c = compare(f.params[0].value(), f.params[1].value());
      bool r = false;
      if (c) {
        switch (b) {
          case Builtin::Gt: r = *c > 0; break;
          case Builtin::Gte: r = *c >= 0; break;
          case Builtin::Lt: r = *c < 0; break;
          default: r = *c <= 0; break;
        }
      }
      return Param(json::Value(r));
    }
    case Builtin::And:
    case Builtin::Or: {
      if (auto s = need(2); !s) return done(s);
      bool r = b == Builtin::And;
      for (const Param& p : f.params) {
        bool t = js_truthy(p.value()) && !is_empty_value(p.value());
        if (b == Builtin::And)
          r = r && t;
        else
          r = r || t;
      }
      return Param(json::Value(r));
    }
    case Builtin::Not: {
      if (auto s = need(1); !s) return done(s);
      const json::Value& v = f.params[0].value();
      return Param(json::Value(!(js_truthy(v) && !is_empty_value(v))));
    }
    case Builtin::Len: {
      if (auto s = need(1); !s) return done(s);
      const json::Value& v = f.params[0].value();
      std::uint64_t n = 0;
      if (v.is_container())
        n = v.size();
      else if (v.is_string())
        n = unicode::count_code_points(v.as_string());
      return Param(json::Value(n));
    }
    case Builtin::None: break;
  }
  return Param::missing();
}

}  // namespace handlebars::detail
