#pragma once
// What a helper sees when it is called, and what it may do.

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <json/value.hpp>

#include "handlebars/error.hpp"

namespace handlebars {

namespace detail {
class Renderer;
struct CallFrame;
struct Out;
struct Program;
}  // namespace detail

// One evaluated parameter: its JSON value and the path text it was written as. The value is one
// of the data (a view, valid for the rendering), of a literal, or one a helper or the engine made.
class Param {
 public:
  Param() = default;
  explicit Param(json::Value value, std::string_view path = {}) : value_(std::move(value)), path_(path) {}
  // A path that did not resolve.
  static Param missing(std::string_view path = {}) {
    Param p;
    p.missing_ = true;
    p.path_ = path;
    return p;
  }

  // The value; null when the path did not resolve.
  const json::Value& value() const { return value_; }
  // True when the parameter was a path that did not resolve (or the literal `undefined`).
  bool is_missing() const { return missing_; }
  // The path as written ("@../lines", "a.b", "this"); empty for literals and subexpressions.
  std::string_view path() const { return path_; }

 private:
  json::Value value_;
  std::string_view path_;
  bool missing_ = false;
};

struct HashEntry {
  std::string_view key;
  Param value;
};

// Named parameters, ordered by key.
class Hash {
 public:
  Hash() = default;
  explicit Hash(std::span<const HashEntry> entries) : entries_(entries) {}
  const Param* get(std::string_view key) const;
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::span<const HashEntry> entries_;
};

// The local variables of one block context (`@index`, `@first`, and any a helper sets).
class LocalVariables {
 public:
  const json::Value* get(std::string_view name) const;
  void set(std::string_view name, json::Value value);
  bool erase(std::string_view name);
  bool contains(std::string_view name) const { return get(name) != nullptr; }
  std::size_t size() const { return vars_.size(); }
  bool empty() const { return vars_.empty(); }
  void clear() {
    vars_.clear();
    loop_slots_ = false;
  }
  auto begin() const { return vars_.begin(); }
  auto end() const { return vars_.end(); }

 private:
  friend class detail::Renderer;
  std::vector<std::pair<std::string, json::Value>> vars_;
  // The first four variables are an `each` loop's first, index, last and key, in this order.
  bool loop_slots_ = false;
};

enum class LogLevel { Debug, Info, Warn, Error };

using Status = std::expected<void, RenderError>;

// The call of a helper. Valid only during the call.
class HelperContext {
 public:
  // The name the helper was called by.
  std::string_view name() const;
  std::span<const Param> params() const;
  // The positional parameter at `index`, or null when there are fewer.
  const Param* param(std::size_t index) const;
  const Hash& hash() const;
  const Param* hash_param(std::string_view key) const { return hash().get(key); }

  // Whether the call is a block (`{{#name}}...{{/name}}` or `{{^name}}...{{/name}}`), whether it has
  // its main part (a `{{#name}}` block has one, even when empty; `{{^name}}...{{/name}}` has only an
  // inverse) and whether it has an `{{else}}` part.
  bool has_block() const;
  bool has_template() const;
  bool has_inverse() const;
  // The call site writes its result escaped (`{{ }}`) rather than raw (`{{{ }}}`, blocks).
  bool escaped() const;

  // The current context (`this`) and the data the rendering started with (`@root`).
  const json::Value& context() const;
  const json::Value& root() const;

  // Renders the block (or the `{{else}}` part) into the current output with the current context,
  // in the current block context. Rendering a part that is absent writes nothing.
  Status render_block();
  Status render_inverse();
  // Renders the block with another context in a new block context (as `with` and `each` do),
  // handing it block parameters (`as |a b|`) and initial local variables.
  Status render_block_with(const json::Value& context, std::span<const json::Value> block_params = {},
                           LocalVariables locals = {});
  // Renders the block into a string of its own instead of the output.
  std::expected<std::string, RenderError> render_block_to_string();
  // Renders the block to the end of `text` instead of the output (a buffer kept between calls
  // saves allocating one each time).
  Status render_block_into(std::string& text);

  // Writes into the current output, unescaped or HTML-escaped.
  Status write(std::string_view text);
  Status write_escaped(std::string_view text);

  // Block contexts: level 0 is the current block, 1 the one that was current before it was pushed,
  // and so on outwards. `local` is null when there is no such block or no such variable; the pointer
  // is valid until the variables of that block change (copy the value to keep it).
  std::size_t block_count() const;
  const json::Value* local(std::string_view name, std::size_t level = 0) const;
  // Sets (creates or replaces) a variable of the block at `level`; false when there is no such block.
  bool set_local(std::string_view name, json::Value value, std::size_t level = 0);
  // A copy of the current block's variables, and replacing them all.
  LocalVariables locals() const;
  void replace_locals(LocalVariables locals);

  // Whether the registry renders in strict mode.
  bool strict() const;
  // Sends a message to the registry's log sink.
  void log(LogLevel level, std::string_view message) const;

 private:
  friend class detail::Renderer;
  HelperContext(detail::Renderer& renderer, const detail::CallFrame& frame) : renderer_(renderer), frame_(frame) {}
  detail::Renderer& renderer_;
  const detail::CallFrame& frame_;
};

// A helper returns the value written at the call site (null writes nothing), or a render error. A
// value it returns may be one it was given (or part of one): it lives as long as its source does.
using Helper = std::function<std::expected<json::Value, RenderError>(HelperContext&)>;

// The call of a partial that is rendered natively (Registry::set_native_partial). Valid only during
// the call.
class PartialCall {
 public:
  // The partial's context (the caller's, or the one the call gives, with the call's hash merged).
  const json::Value& context() const { return context_; }
  // Writes into the output as the partial's body would: unescaped, or with the registry's escaping.
  void write(std::string_view text);
  void write_escaped(std::string_view text);
  // Appends `text` to `out` with the registry's escaping (for pieces kept between calls).
  void append_escaped(std::string& out, std::string_view text) const;
  // Gives up stepping aside: what was written so far, and all that is written from now on, goes
  // straight to the rendering's output (into a writer, in pieces as it fills) instead of waiting
  // whole until the call returns. The call then counts as rendered, whatever it returns.
  void commit();
  bool committed() const { return committed_; }

 private:
  friend class detail::Renderer;
  // `out` collects what the call writes until it commits to `final` (null: `out` is the output).
  PartialCall(detail::Out& out, const json::Value& context, detail::Out* final = nullptr)
      : out_(&out), final_(final), context_(context) {}
  detail::Out* out_;
  detail::Out* final_;
  const json::Value& context_;
  bool committed_ = false;
};

// Renders a partial natively: writes exactly what the partial's body writes for the call's context,
// or returns false to leave the call to the body (what it wrote until then is dropped), which it
// can no longer do once it committed.
using NativePartial = std::function<bool(PartialCall&)>;

std::string debug_form(LogLevel level);
std::string debug_form(const Param& param);
std::string debug_form(const Hash& hash);

}  // namespace handlebars
