/*
 * Gives helpers their view of a rendering: arguments, block bodies, local variables and output.
 * HelperContext holds little itself; it answers questions about the call from its frame and passes
 * rendering, writing and block lookups on to the renderer. Named lookups scan small lists from the
 * front and report absence as null. PartialCall can hold its output back in a buffer until it is
 * committed.
 */
#include "handlebars/helper.hpp"

#include <fmt/format.h>

#include <debug_text/debug_string.hpp>
#include <json/writer.hpp>

#include "renderer.hpp"

namespace handlebars {

const Param* Hash::get(std::string_view key) const {
  for (const HashEntry& e : entries_)
    if (e.key == key) return &e.value;
  return nullptr;
}

const json::Value* LocalVariables::get(std::string_view name) const {
  for (const auto& [k, v] : vars_)
    if (k == name) return &v;
  return nullptr;
}

// Replaces the value in place when the name exists, so names stay unique and keep their positions;
// a new name goes to the end.
void LocalVariables::set(std::string_view name, json::Value value) {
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
      // Erasing moves the later entries one place down. `loop_slots_` is therefore cleared when
      // one of the first four goes; erasing at index 4 or beyond leaves those positions as they
      // were.
      if (it - vars_.begin() < 4) loop_slots_ = false;
      vars_.erase(it);
      return true;
    }
  }
  return false;
}

std::string_view HelperContext::name() const { return frame_.name; }
std::span<const Param> HelperContext::params() const { return frame_.params; }
// An index past the last argument gives null instead of reading outside the span, so helpers can
// probe for optional parameters.
const Param* HelperContext::param(std::size_t index) const {
  return index < frame_.params.size() ? &frame_.params[index] : nullptr;
}
const Hash& HelperContext::hash() const { return frame_.hash; }
// True with either body: an inverted block may have an inverse and no main body.
bool HelperContext::has_block() const { return frame_.program != nullptr || frame_.inverse != nullptr; }
bool HelperContext::has_template() const { return frame_.program != nullptr; }
bool HelperContext::has_inverse() const { return frame_.inverse != nullptr; }
bool HelperContext::escaped() const { return frame_.escaped; }
const json::Value& HelperContext::context() const { return renderer_.context(); }
const json::Value& HelperContext::root() const { return renderer_.root(); }
bool HelperContext::strict() const { return renderer_.strict(); }
void HelperContext::log(LogLevel level, std::string_view message) const { renderer_.log(level, message); }

// Both bodies run in the context that is current now; `render_block_with` is the one that takes
// another context, block parameters and locals.
Status HelperContext::render_block() { return renderer_.render_program(frame_.program, renderer_.context()); }
Status HelperContext::render_inverse() { return renderer_.render_program(frame_.inverse, renderer_.context()); }
Status HelperContext::render_block_with(const json::Value& context, std::span<const json::Value> block_params,
                                        LocalVariables locals) {
  return renderer_.render_in_new_block(frame_.program, context, block_params, std::move(locals));
}
std::expected<std::string, RenderError> HelperContext::render_block_to_string() {
  return renderer_.render_to_string(frame_.program);
}
Status HelperContext::render_block_into(std::string& text) { return renderer_.render_into(frame_.program, text); }

void PartialCall::write(std::string_view text) { out_->write(text); }
void PartialCall::write_escaped(std::string_view text) { out_->write_escaped(text); }
void PartialCall::append_escaped(std::string& out, std::string_view text) const { out_->escape_fn(out, text); }
// While `final_` is set, text has been collecting in the buffer of `out_`. Committing passes that
// text on first and then redirects `out_`, so later writes follow it in order. With `final_` null,
// as after a first commit, only the flag is set.
void PartialCall::commit() {
  committed_ = true;
  if (final_ == nullptr) return;
  final_->write(out_->buf);
  out_->buf.clear();
  out_ = final_;
  final_ = nullptr;
}

// The returned status is success in each case; it says nothing about how the output took the text.
Status HelperContext::write(std::string_view text) {
  renderer_.out().write(text);
  return {};
}
Status HelperContext::write_escaped(std::string_view text) {
  renderer_.out().write_escaped(text);
  return {};
}

std::size_t HelperContext::block_count() const { return renderer_.block_count(); }
// The pointer leads into the block's own variables, so it should not be kept across a change to
// them. A level without a block gives null, just like an unknown name.
const json::Value* HelperContext::local(std::string_view name, std::size_t level) const {
  LocalVariables* b = renderer_.block_at(level);
  return b ? b->get(name) : nullptr;
}
bool HelperContext::set_local(std::string_view name, json::Value value, std::size_t level) {
  LocalVariables* b = renderer_.block_at(level);
  if (!b) return false;
  b->set(name, std::move(value));
  return true;
}
// Returns a copy: changes to it reach the block only through `replace_locals`, which does nothing
// when there is no block at level 0.
LocalVariables HelperContext::locals() const {
  LocalVariables* b = renderer_.block_at(0);
  return b ? *b : LocalVariables{};
}
void HelperContext::replace_locals(LocalVariables locals) {
  if (LocalVariables* b = renderer_.block_at(0)) *b = std::move(locals);
}

std::string debug_form(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "Debug";
    case LogLevel::Info: return "Info";
    case LogLevel::Warn: return "Warn";
    case LogLevel::Error: return "Error";
  }
  return "Info";
}

std::string debug_form(const Param& param) {
  return fmt::format("Param {{ value: {}, path: {}, missing: {} }}", json::to_json_text(param.value()),
                     debug_text::quoted(param.path()), param.is_missing());
}

std::string debug_form(const Hash& hash) {
  std::string out = "{";
  for (const HashEntry& e : hash) {
    // The opening brace alone has size 1, so a longer string means an entry was already written
    // and a separator is due.
    if (out.size() > 1) out += ", ";
    out += debug_text::quoted(e.key) + ": " + json::to_json_text(e.value.value());
  }
  return out + "}";
}

}  // namespace handlebars
