/*
 * Keeps named helpers, templates and native partials together with the render settings in one
 * Impl, and runs renders against it. Templates enter the map under a name, either already compiled
 * or compiled on the way in, and native partials are then attached to inline partials found inside
 * those templates, so registering templates comes first. The four render entry points differ in
 * where the template comes from and where the text goes; they meet in one function that runs the
 * renderer and turns standard exceptions into errors.
 */
#include "handlebars/registry.hpp"

#include <fmt/format.h>

#include "registry_impl.hpp"
#include "renderer.hpp"

namespace handlebars {

using detail::Builtin;

Registry::Registry() : impl_(std::make_unique<Impl>()) {
  static constexpr std::pair<const char*, Builtin> builtins[] = {
      {"if", Builtin::If},         {"unless", Builtin::Unless}, {"each", Builtin::Each}, {"with", Builtin::With},
      {"lookup", Builtin::Lookup}, {"raw", Builtin::Raw},       {"log", Builtin::Log},   {"eq", Builtin::Eq},
      {"ne", Builtin::Ne},         {"gt", Builtin::Gt},         {"gte", Builtin::Gte},   {"lt", Builtin::Lt},
      {"lte", Builtin::Lte},       {"and", Builtin::And},       {"or", Builtin::Or},     {"not", Builtin::Not},
      {"len", Builtin::Len},
  };
  // Built-ins share the map with user helpers, so registering a helper called "if" later replaces
  // the built-in of that name.
  for (auto [name, b] : builtins) impl_->helpers[name] = detail::HelperEntry{b, {}};
}
Registry::Registry(const Registry& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
// A move leaves the source without an Impl; until it is assigned to again, it may not be used or
// copied from, as the other members dereference impl_ unchecked.
Registry::Registry(Registry&&) noexcept = default;
Registry& Registry::operator=(const Registry& other) {
  // The copy is complete before the old Impl is released, so an exception while copying leaves
  // this registry as it was.
  if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
  return *this;
}
Registry& Registry::operator=(Registry&&) noexcept = default;
Registry::~Registry() = default;

void Registry::set_strict_mode(bool strict) { impl_->strict = strict; }
bool Registry::strict_mode() const { return impl_->strict; }
void Registry::set_compat_mode(bool compat) { impl_->compat = compat; }
bool Registry::compat_mode() const { return impl_->compat; }
void Registry::set_limits(Limits limits) { impl_->limits = limits; }
const Limits& Registry::limits() const { return impl_->limits; }
void Registry::set_log_sink(LogSink sink) { impl_->log = std::move(sink); }
void Registry::set_escape_fn(EscapeFn escape) { impl_->escape = escape; }

void Registry::register_helper(std::string name, Helper helper) {
  impl_->helpers[std::move(name)] = detail::HelperEntry{Builtin::None, std::move(helper)};
}

void Registry::register_template(std::string name, Template tpl) { impl_->templates[std::move(name)] = tpl.data_; }

// A failed compile returns before the map is touched, so a template already held under the name
// stays in place.
std::expected<void, CompileError> Registry::register_template_string(std::string name, std::string_view source) {
  auto tpl = Template::compile(source, name);
  if (!tpl) return std::unexpected(std::move(tpl).error());
  register_template(std::move(name), std::move(*tpl));
  return {};
}

bool Registry::has_template(std::string_view name) const { return impl_->templates.contains(name); }

namespace {
// The inline partial named `name` defined at the top of `p`.
const detail::Program* top_inline_partial(const detail::Program& p, std::string_view name) {
  // Only names written as string literals can match; the first match wins, and the result points
  // into the tree of `p`.
  for (const detail::Node* d : p.inline_partials) {
    const detail::Expr& e = *d->call.params[0];
    if (e.kind == detail::ExprKind::Literal && e.literal.is_string() && e.literal.as_string() == name)
      return d->program.get();
  }
  return nullptr;
}
}  // namespace

// Binds `render` to the program found now, not to its name: a template registered later under the
// same name brings another program, which this entry does not match. Returns false, with the
// registry unchanged, if the partial or a dependency is not found.
bool Registry::set_native_partial(PartialName partial, std::span<const PartialName> dependencies,
                                  NativePartial render) {
  auto entry = std::make_shared<detail::NativePartialEntry>();
  const auto find = [&](PartialName name) -> const detail::Program* {
    const auto it = impl_->templates.find(name.tpl);
    if (it == impl_->templates.end()) return nullptr;
    // Stored beside the program because that raw pointer leads into this template's tree.
    entry->templates.push_back(it->second);
    return top_inline_partial(*it->second->root, name.partial);
  };
  entry->program = find(partial);
  if (!entry->program) return false;
  for (const PartialName& name : dependencies) {
    const detail::Program* p = find(name);
    if (!p) return false;
    entry->dependencies.emplace_back(std::string(name.partial), p);
  }
  entry->render = std::move(render);
  // One entry per program: setting the same partial twice leaves just the second. This runs after
  // the lookups, so a failed call keeps the earlier entry.
  std::erase_if(impl_->natives, [&](const auto& e) { return e->program == entry->program; });
  impl_->natives.push_back(std::move(entry));
  return true;
}

namespace {
Status render_with(const Registry::Impl& impl, const detail::TemplateData& tpl, const json::Value& data,
                   detail::Out& out) {
  // What was produced before an exception is handed on as after any other failure; a writer that
  // throws in turn is not asked again.
  const auto flush_produced = [&out] {
    try {
      out.flush();
    } catch (...) {
    }
  };
  // bad_alloc derives from std::exception, so its handler has to come first.
  try {
    detail::Renderer renderer(impl, data, out);
    return renderer.render_root(tpl);
  } catch (const std::bad_alloc&) {
    flush_produced();
    return std::unexpected(RenderError::other("out of memory while rendering"));
  } catch (const std::exception& e) {
    flush_produced();
    return std::unexpected(RenderError::other(fmt::format("rendering failed: {}", e.what())));
  }
}
}  // namespace

Status Registry::render_template(const Template& tpl, const json::Value& data, Writer& writer) const {
  detail::Out out;
  out.sink = &writer;
  return render_with(*impl_, *tpl.data_, data, out);
}

std::expected<std::string, RenderError> Registry::render_template_to_string(const Template& tpl,
                                                                            const json::Value& data) const {
  // With no sink set, the text is taken from the buffer; after an error, whatever was produced is
  // dropped with `out`.
  detail::Out out;
  auto r = render_with(*impl_, *tpl.data_, data, out);
  if (!r) return std::unexpected(std::move(r).error());
  return std::move(out.buf);
}

Status Registry::render(std::string_view name, const json::Value& data, Writer& writer) const {
  auto it = impl_->templates.find(name);
  // An unknown name is reported before the writer is used.
  if (it == impl_->templates.end()) return std::unexpected(RenderError::missing_template(std::string(name)));
  detail::Out out;
  out.sink = &writer;
  return render_with(*impl_, *it->second, data, out);
}

std::expected<std::string, RenderError> Registry::render_to_string(std::string_view name,
                                                                   const json::Value& data) const {
  auto it = impl_->templates.find(name);
  if (it == impl_->templates.end()) return std::unexpected(RenderError::missing_template(std::string(name)));
  detail::Out out;
  auto r = render_with(*impl_, *it->second, data, out);
  if (!r) return std::unexpected(std::move(r).error());
  return std::move(out.buf);
}

std::string debug_form(const Limits& limits) {
  // Doubled braces print as single ones: limits of 10, 20 and 30 give "Limits { max_nesting: 10,
  // max_partial_depth: 20, max_steps: 30 }".
  return fmt::format("Limits {{ max_nesting: {}, max_partial_depth: {}, max_steps: {} }}", limits.max_nesting,
                     limits.max_partial_depth, limits.max_steps);
}

}  // namespace handlebars
