#pragma once
// A set of named templates (usable as partials) and helpers, with rendering settings.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "handlebars/error.hpp"
#include "handlebars/escape.hpp"
#include "handlebars/helper.hpp"
#include "handlebars/template.hpp"
#include "handlebars/writer.hpp"

namespace handlebars {

// Receives the messages of the `log` helper and of `HelperContext::log`.
using LogSink = std::function<void(LogLevel level, std::string_view message)>;

struct Limits {
  // Blocks, partials and helper calls nested inside each other while rendering.
  std::size_t max_nesting = 256;
  // Partials nested inside each other (recursion included).
  std::size_t max_partial_depth = 128;
  // Blocks and partials rendered in one rendering, in all; 0 for no limit.
  std::size_t max_steps = 0;
};

class Registry {
 public:
  // A registry with the built-in helpers: if, unless, each, with, lookup, raw, log, eq, ne, gt,
  // gte, lt, lte, and, or, not, len.
  Registry();
  Registry(const Registry&);
  Registry(Registry&&) noexcept;
  Registry& operator=(const Registry&);
  Registry& operator=(Registry&&) noexcept;
  ~Registry();

  // Strict mode: a plain expression whose path does not resolve fails the rendering.
  void set_strict_mode(bool strict);
  bool strict_mode() const;
  // Mustache-style lookup: the first segment of a path is searched up the enclosing contexts.
  void set_compat_mode(bool compat);
  bool compat_mode() const;
  void set_limits(Limits limits);
  const Limits& limits() const;
  void set_log_sink(LogSink sink);
  // The escaping of double-stash expressions (helper results written through one included) and of
  // HelperContext::write_escaped; the default is append_escaped.
  void set_escape_fn(EscapeFn escape);

  // A name registered twice keeps the later registration.
  void register_helper(std::string name, Helper helper);

  // Templates and partials share one namespace: any template can be called as a partial.
  void register_template(std::string name, Template tpl);
  std::expected<void, CompileError> register_template_string(std::string name, std::string_view source);
  std::expected<void, CompileError> register_partial(std::string name, std::string_view source) {
    return register_template_string(std::move(name), source);
  }
  bool has_template(std::string_view name) const;

  // An inline partial defined at the top of a registered template.
  struct PartialName {
    std::string_view tpl;
    std::string_view partial;
  };
  // Renders the inline partial `partial` with `render` in place of its body: for the calls that
  // reach that very definition (not another one of the same name) while each of `dependencies`
  // (inline partials its body calls) is also the definition its name reaches. `render` must write
  // what the body would write (see NativePartial); it is skipped when the rendering limits
  // (nesting, steps) might make the body fail. False when one of the partials is not defined. The
  // registration belongs to the templates as registered now: registering another one under one of
  // their names ends it.
  bool set_native_partial(PartialName partial, std::span<const PartialName> dependencies, NativePartial render);

  // Renders a registered template into the writer as it goes.
  Status render(std::string_view name, const json::Value& data, Writer& out) const;
  std::expected<std::string, RenderError> render_to_string(std::string_view name, const json::Value& data) const;
  // Renders a template that need not be registered (partials and helpers come from the registry).
  Status render_template(const Template& tpl, const json::Value& data, Writer& out) const;
  std::expected<std::string, RenderError> render_template_to_string(const Template& tpl, const json::Value& data) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

std::string debug_form(const Limits& limits);

}  // namespace handlebars
