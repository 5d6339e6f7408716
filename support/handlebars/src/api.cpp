// The public classes around the renderer: helper context, registry, templates, writers.
#include <fmt/format.h>

#include <array>
#include <ostream>

#include "handlebars/escape.hpp"
#include "handlebars/registry.hpp"
#include <tracing/debug_string.hpp>
#include "parser.hpp"
#include "renderer.hpp"

namespace handlebars {

using internal::Builtin;

// ----- small value types -----

const Json& Param::null_value() {
  // One shared null lives for the rest of the program, so the returned reference never dangles.
  static const Json null;
  return null;
}

// A linear scan that returns a pointer into the hash itself, or null when the key is absent.
const Param* Hash::get(std::string_view key) const {
  for (const HashEntry& e : entries_)
    if (e.key == key) return &e.value;
  return nullptr;
}

// The pointer refers to the stored value, so treat it as good only until the next set or erase.
const Json* LocalVariables::get(std::string_view name) const {
  for (const auto& [k, v] : vars_)
    if (k == name) return &v;
  return nullptr;
}

// Overwriting a known name in place keeps each name at most once, which get and erase rely on when
// they stop at the first match.
void LocalVariables::set(std::string_view name, Json value) {
  for (auto& [k, v] : vars_) {
    if (k == name) {
      v = std::move(value);
      return;
    }
  }
  vars_.emplace_back(std::string(name), std::move(value));
}

bool LocalVariables::erase(std::string_view name) {
  for (auto it = vars_.begin(); it != vars_.end(); ++it) {
    if (it->first == name) {
      // Erasing invalidates the iterator, so the loop must end here; names are unique, so nothing
      // is left to find.
      vars_.erase(it);
      return true;
    }
  }
  return false;
}

// ----- writers and escaping -----

std::expected<void, std::string> StringWriter::write(std::string_view bytes) {
  out_.append(bytes);
  return {};
}

std::expected<void, std::string> StreamWriter::write(std::string_view bytes) {
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The state is checked after the write, so a stream that was already bad on entry is reported
  // too.
  if (!out_) return std::unexpected(std::string("the output stream failed"));
  return {};
}

namespace {
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> t{};
  // The unsigned loop variable keeps the index within 0 to 255; append_escaped casts for the same
  // reason.
  for (unsigned char c : std::string_view("&<>\"'`=")) t[c] = true;
  return t;
}();
}  // namespace

// Copies stretches of plain bytes whole and replaces single characters between them: for `a<b` it
// appends `a`, then `&lt;`, then `b`.
void append_escaped(std::string& out, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end) {
    const char* run = p;
    while (p != end && !kEscaped[static_cast<unsigned char>(*p)]) ++p;
    // The run is empty when two special characters are adjacent or the text starts with one;
    // appending zero bytes does no harm.
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    switch (*p) {
      case '&': out.append("&amp;", 5); break;
      case '<': out.append("&lt;", 4); break;
      case '>': out.append("&gt;", 4); break;
      case '"': out.append("&quot;", 6); break;
      case '\'': out.append("&#x27;", 6); break;
      case '`': out.append("&#x60;", 6); break;
      // Only `=` gets here, since the other six characters in the table have their own case. A
      // character added to the table without a case would come out as `&#x3D;`.
      default: out.append("&#x3D;", 6); break;
    }
    ++p;
  }
}

std::string escape_html(std::string_view text) {
  std::string out;
  // A lower bound: each replacement is longer than the character it stands for, so the string may
  // still grow.
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

// ----- templates -----

std::expected<Template, CompileError> Template::compile(std::string_view source, std::string name) {
  try {
    auto root = internal::parse(source, name);
    if (!root) return std::unexpected(std::move(root).error());
    auto data = std::make_shared<internal::TemplateData>();
    // The name is moved only after parsing and allocation, so an exception from either still finds
    // it intact for the Location below.
    data->name = std::move(name);
    data->root = std::move(*root);
    return Template(std::move(data));
  } catch (const std::exception& e) {
    return std::unexpected(
        CompileError(fmt::format("cannot compile the template: {}", e.what()), Location{name, 1, 1}));
  }
}

const std::string& Template::name() const { return data_->name; }

// ----- helper context -----

std::string_view HelperContext::name() const { return frame_.name; }
std::span<const Param> HelperContext::params() const { return frame_.params; }
// An index past the last parameter gives null rather than an error, so helpers can probe for
// optional parameters.
const Param* HelperContext::param(std::size_t index) const {
  return index < frame_.params.size() ? &frame_.params[index] : nullptr;
}
const Hash& HelperContext::hash() const { return frame_.hash; }
// A call with only an inverse counts as having a block; has_template and has_inverse tell the two
// branches apart.
bool HelperContext::has_block() const { return frame_.program != nullptr || frame_.inverse != nullptr; }
bool HelperContext::has_template() const { return frame_.program != nullptr; }
bool HelperContext::has_inverse() const { return frame_.inverse != nullptr; }
bool HelperContext::escaped() const { return frame_.escaped; }
const Json& HelperContext::context() const { return renderer_.context(); }
const Json& HelperContext::root() const { return renderer_.root(); }
bool HelperContext::strict() const { return renderer_.strict(); }
void HelperContext::log(LogLevel level, std::string_view message) const { renderer_.log(level, message); }

// Renders against the context already in force; render_block_with takes another context along with
// block parameters and locals.
Status HelperContext::render_block() { return renderer_.render_program(frame_.program, &renderer_.context()); }
Status HelperContext::render_inverse() { return renderer_.render_program(frame_.inverse, &renderer_.context()); }
Status HelperContext::render_block_with(const Json& context, std::span<const Json> block_params,
                                        LocalVariables locals) {
  return renderer_.render_in_new_block(frame_.program, context, block_params, std::move(locals));
}
std::expected<std::string, RenderError> HelperContext::render_block_to_string() {
  return renderer_.render_to_string(frame_.program);
}
std::expected<std::string, RenderError> HelperContext::render_inverse_to_string() {
  return renderer_.render_to_string(frame_.inverse);
}

// The returned Status is success in every case, so a helper cannot learn from it how the output
// took the text.
Status HelperContext::write(std::string_view text) {
  renderer_.out().write(text);
  return {};
}
Status HelperContext::write_escaped(std::string_view text) {
  renderer_.out().write_escaped(text);
  return {};
}

std::size_t HelperContext::block_count() const { return renderer_.block_count(); }
// Null means either that there is no block at this level or that the block lacks the name;
// set_local's result tells the first case apart.
const Json* HelperContext::local(std::string_view name, std::size_t level) const {
  LocalVariables* b = renderer_.block_at(level);
  return b ? b->get(name) : nullptr;
}
bool HelperContext::set_local(std::string_view name, Json value, std::size_t level) {
  LocalVariables* b = renderer_.block_at(level);
  // Without a block at that level the value is dropped and the caller is told so.
  if (!b) return false;
  b->set(name, std::move(value));
  return true;
}
// Returns a copy, so changes to it reach the block only through replace_locals. Without a block
// the copy is empty.
LocalVariables HelperContext::locals() const {
  LocalVariables* b = renderer_.block_at(0);
  return b ? *b : LocalVariables{};
}
// Replaces the whole set: a name missing from `locals` is gone afterwards. Without a block the
// call does nothing.
void HelperContext::replace_locals(LocalVariables locals) {
  if (LocalVariables* b = renderer_.block_at(0)) *b = std::move(locals);
}

// ----- registry -----

Registry::Registry() : impl_(std::make_unique<Impl>()) {
  static constexpr std::pair<const char*, Builtin> builtins[] = {
      {"if", Builtin::If},         {"unless", Builtin::Unless}, {"each", Builtin::Each}, {"with", Builtin::With},
      {"lookup", Builtin::Lookup}, {"raw", Builtin::Raw},       {"log", Builtin::Log},   {"eq", Builtin::Eq},
      {"ne", Builtin::Ne},         {"gt", Builtin::Gt},         {"gte", Builtin::Gte},   {"lt", Builtin::Lt},
      {"lte", Builtin::Lte},       {"and", Builtin::And},       {"or", Builtin::Or},     {"not", Builtin::Not},
      {"len", Builtin::Len},
  };
  // A built-in is stored as a tag with an empty Helper, while register_helper stores Builtin::None
  // with a callable. Both use the same map, so registering a helper named `if` replaces the
  // built-in.
  for (auto [name, b] : builtins) impl_->helpers[name] = internal::HelperEntry{b, {}};
}
Registry::Registry(const Registry& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
// A moved-from registry has no Impl, and the other members dereference it without a check, so it
// may only be destroyed or assigned to.
Registry::Registry(Registry&&) noexcept = default;
Registry& Registry::operator=(const Registry& other) {
  // The new Impl is complete before the old one is released, so a copy that throws leaves this
  // registry unchanged.
  if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
  return *this;
}
Registry& Registry::operator=(Registry&&) noexcept = default;
// Defined here rather than in the header because unique_ptr needs the complete Impl to delete it.
Registry::~Registry() = default;

void Registry::set_strict_mode(bool strict) { impl_->strict = strict; }
bool Registry::strict_mode() const { return impl_->strict; }
void Registry::set_compat_mode(bool compat) { impl_->compat = compat; }
bool Registry::compat_mode() const { return impl_->compat; }
void Registry::set_limits(Limits limits) { impl_->limits = limits; }
const Limits& Registry::limits() const { return impl_->limits; }
void Registry::set_log_sink(LogSink sink) { impl_->log = std::move(sink); }

void Registry::register_helper(std::string name, Helper helper) {
  impl_->helpers[std::move(name)] = internal::HelperEntry{Builtin::None, std::move(helper)};
}
bool Registry::has_helper(std::string_view name) const { return impl_->helpers.contains(name); }

// Only the shared data is kept, and an earlier template of that name is replaced. The key need not
// match the template's own name: one compiled as `a` and registered as `b` is found under `b` but
// still calls itself `a`.
void Registry::register_template(std::string name, Template tpl) { impl_->templates[std::move(name)] = tpl.data_; }

std::expected<void, CompileError> Registry::register_template_string(std::string name, std::string_view source) {
  // `name` is copied here as the error label because it is needed again as the key. If compiling
  // fails, a template already registered under it stays in place.
  auto tpl = Template::compile(source, name);
  if (!tpl) return std::unexpected(std::move(tpl).error());
  register_template(std::move(name), std::move(*tpl));
  return {};
}

bool Registry::has_template(std::string_view name) const { return impl_->templates.contains(name); }
void Registry::unregister_template(std::string_view name) {
  // Looking up first lets an unknown name pass without effect.
  if (auto it = impl_->templates.find(name); it != impl_->templates.end()) impl_->templates.erase(it);
}

namespace {
// The four public render functions all end here. Each call gets a fresh Renderer, and exceptions
// leaving it, from helpers for instance, become a RenderError.
Status render_with(const Registry::Impl& impl, const internal::TemplateData& tpl, const Json& data,
                   internal::Out& out) {
  try {
    internal::Renderer renderer(impl, data, out);
    return renderer.render_root(tpl);
  } catch (const std::bad_alloc&) {
    // This handler must precede the one for std::exception, the base class of bad_alloc, or it
    // would never be reached.
    return std::unexpected(RenderError::other("out of memory while rendering"));
  } catch (const std::exception& e) {
    return std::unexpected(RenderError::other(fmt::format("rendering failed: {}", e.what())));
  }
}
}  // namespace

Status Registry::render_template(const Template& tpl, const Json& data, Writer& writer) const {
  internal::Out out;
  // With a sink the output goes to the writer; the string variants leave it unset and collect the
  // text in `out.buf`.
  out.sink = &writer;
  return render_with(*impl_, *tpl.data_, data, out);
}

std::expected<std::string, RenderError> Registry::render_template_to_string(const Template& tpl,
                                                                            const Json& data) const {
  internal::Out out;
  auto r = render_with(*impl_, *tpl.data_, data, out);
  // On failure the text rendered so far is discarded with `out`, unlike output a writer has
  // already received.
  if (!r) return std::unexpected(std::move(r).error());
  // The move is needed: a member of a local object is not moved implicitly on return, so the text
  // would be copied.
  return std::move(out.buf);
}

Status Registry::render(std::string_view name, const Json& data, Writer& writer) const {
  auto it = impl_->templates.find(name);
  // An unknown name is reported before any output object exists, so the writer is left untouched.
  if (it == impl_->templates.end()) return std::unexpected(RenderError::missing_template(std::string(name)));
  internal::Out out;
  out.sink = &writer;
  // The template is passed by reference, so its entry must stay registered until the rendering
  // ends.
  return render_with(*impl_, *it->second, data, out);
}

std::expected<std::string, RenderError> Registry::render_to_string(std::string_view name, const Json& data) const {
  auto it = impl_->templates.find(name);
  if (it == impl_->templates.end()) return std::unexpected(RenderError::missing_template(std::string(name)));
  internal::Out out;
  auto r = render_with(*impl_, *it->second, data, out);
  if (!r) return std::unexpected(std::move(r).error());
  return std::move(out.buf);
}

// ----- debug forms -----

std::string debug_form(const Limits& limits) {
  return fmt::format("Limits {{ max_nesting: {}, max_partial_depth: {}, max_steps: {} }}", limits.max_nesting,
                     limits.max_partial_depth, limits.max_steps);
}

std::string debug_form(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "Debug";
    case LogLevel::Info: return "Info";
    case LogLevel::Warn: return "Warn";
    case LogLevel::Error: return "Error";
  }
  // Reached only for a value outside the four enumerators.
  return "Info";
}

std::string debug_form(const Template& tpl) {
  return fmt::format("Template {{ name: {} }}", tracing::quoted(tpl.name()));
}

std::string debug_form(const Param& param) {
  // An indent of -1 keeps the JSON on one line, and `replace` substitutes invalid UTF-8, where the
  // default handler would throw.
  return fmt::format("Param {{ value: {}, path: {}, missing: {} }}",
                     param.value().dump(-1, ' ', false, Json::error_handler_t::replace), tracing::quoted(param.path()),
                     param.is_missing());
}

std::string debug_form(const Hash& hash) {
  std::string out = "{";
  for (const HashEntry& e : hash) {
    // The opening brace makes the size 1, so anything longer already holds an entry and needs a
    // separator.
    if (out.size() > 1) out += ", ";
    out += tracing::quoted(e.key) + ": " + e.value.value().dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  return out + "}";
}

}  // namespace handlebars
