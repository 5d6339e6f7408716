#include "svg/helpers/vars.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <json/parse.hpp>

namespace quendle::svg::helpers {
namespace {

using handlebars::HelperContext;
using handlebars::RenderError;

// The names of the innermost scope on this thread. Each scope swaps its own sets in and puts the
// enclosing ones back when its block ends, however it ends. The names are views of the templates'
// text (hash keys and paths), which outlives every rendering; the sets are small, so a vector
// searched from the front serves.
using Names = std::vector<std::string_view>;
thread_local Names declared;
thread_local Names assigned;
// Scopes rendering their blocks; outside all of them no scope will read what `set` records.
thread_local std::size_t open_scopes = 0;

// The texts that blocks of `set ... append=true` render, one per nesting level of such blocks,
// kept while scopes are open: a text built from long pieces then does not grow a fresh string for
// each piece. They go when the outermost scope ends.
thread_local std::vector<std::unique_ptr<std::string>> append_texts;
thread_local std::size_t append_depth = 0;

void release_append_texts() {
  if (open_scopes == 0 && append_depth == 0) append_texts.clear();
}

bool contains(const Names& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> sorted(const Names& names) {
  std::vector<std::string> out(names.begin(), names.end());
  std::sort(out.begin(), out.end());
  return out;
}

class ScopeNames {
 public:
  explicit ScopeNames(Names own)
      : outer_declared_(std::exchange(declared, std::move(own))), outer_assigned_(std::exchange(assigned, {})) {
    ++open_scopes;
  }
  ScopeNames(const ScopeNames&) = delete;
  ScopeNames& operator=(const ScopeNames&) = delete;
  ~ScopeNames() { restore(); }

  // Puts the enclosing sets back and returns the names assigned while this scope was innermost.
  Names restore() {
    if (restored_) return {};
    restored_ = true;
    --open_scopes;
    release_append_texts();
    declared = std::move(outer_declared_);
    return std::exchange(assigned, std::move(outer_assigned_));
  }

 private:
  Names outer_declared_;
  Names outer_assigned_;
  bool restored_ = false;
};

}  // namespace

std::vector<std::string> declared_vars() { return sorted(declared); }
std::vector<std::string> assigned_vars() { return sorted(assigned); }

Result scope(HelperContext& h) {
  if (!h.has_template()) return std::unexpected(RenderError::block_content_required(std::string(h.name())));
  if (!h.params().empty()) return std::unexpected(RenderError::other("`scope` must be called as block helper"));

  handlebars::LocalVariables saved = h.locals();
  Names own;
  own.reserve(h.hash().size());
  for (const handlebars::HashEntry& entry : h.hash()) {
    h.set_local(entry.key, entry.value.value());
    own.push_back(entry.key);
  }

  handlebars::Status rendered;
  Names written;
  try {
    ScopeNames names(own);
    rendered = h.render_block();
    written = names.restore();
  } catch (...) {
    // An allocation that failed in the block: its variables go as after any other failure.
    h.replace_locals(std::move(saved));
    throw;
  }

  // Variables that existed before the scope keep what `set` gave them; everything else the block
  // left behind goes.
  for (std::string_view name : written) {
    if (contains(own, name) || !saved.contains(name)) continue;
    if (const json::Value* now = h.local(name)) saved.set(name, *now);
  }
  h.replace_locals(std::move(saved));
  if (!rendered) return std::unexpected(rendered.error());
  return nullptr;
}

Result set(HelperContext& h) {
  const handlebars::Param* target = h.param(0);
  if (!target) return std::unexpected(RenderError::missing_param(std::string(h.name()), 0));
  std::string_view path = target->path();
  if (!path.starts_with('@')) {
    return std::unexpected(RenderError::param_type(std::string(h.name()), "0", "path to local variable"));
  }
  if (target->is_missing()) return std::unexpected(RenderError::missing_variable(std::string(path)));
  path.remove_prefix(1);
  std::size_t level = 0;
  for (; path.starts_with("../"); ++level) path.remove_prefix(3);
  const std::string_view name = path;

  json::Value value;
  bool append = false;
  std::string_view appended;
  if (!h.has_block()) {
    const handlebars::Param* source = h.param(1);
    if (!source) return std::unexpected(RenderError::missing_param(std::string(h.name()), 1));
    value = source->value();
  } else if (h.has_template()) {
    const handlebars::Param* append_param = h.hash_param("append");
    append = append_param && append_param->value().is_bool() && append_param->value().as_bool();
    if (append) {
      if (append_texts.size() <= append_depth) append_texts.push_back(std::make_unique<std::string>());
      std::string& text = *append_texts[append_depth];
      text.clear();
      const handlebars::Status rendered = [&] {
        // One level deeper while the block renders, however its rendering ends.
        struct Level {
          Level() { ++append_depth; }
          ~Level() { --append_depth; }
        } level;
        return h.render_block_into(text);
      }();
      if (!rendered) {
        release_append_texts();
        return std::unexpected(rendered.error());
      }
      appended = text;
    } else {
      auto text = h.render_block_to_string();
      if (!text) return std::unexpected(text.error());
      auto parsed = json::parse(*text);
      if (!parsed) return std::unexpected(RenderError::json_data(parsed.error().message()));
      value = std::move(*parsed);
    }
  }

  const json::Value* current = h.local(name, level);
  if (!current) {
    release_append_texts();
    return std::unexpected(RenderError::other("local var `" + std::string(name) + "` is undefined"));
  }
  if (append) {
    if (!current->is_string()) {
      release_append_texts();
      return std::unexpected(RenderError::other("cannot append to a non-string local var `" + std::string(name) + "`"));
    }
    // The text grows in place (see json::append_string), so a text built piece by piece costs time
    // in proportion to its length.
    value = json::append_string(*current, appended);
  }
  h.set_local(name, std::move(value), level);
  if (open_scopes > 0 && !contains(assigned, name)) assigned.push_back(name);
  release_append_texts();
  return nullptr;
}

Result splat_vars(HelperContext& h) {
  const handlebars::Param* p = h.param(0);
  if (!p) return std::unexpected(RenderError::missing_param(std::string(h.name()), 0));
  if (!p->value().is_object()) return std::unexpected(RenderError::param_type(std::string(h.name()), "0", "object"));
  const json::Value& object = p->value();
  if (h.block_count() == 0 || declared.empty()) return object;
  // The object's members, then the variables: for a key given twice the later one wins.
  std::vector<json::Member> members;
  members.reserve(object.size() + declared.size());
  for (const json::Member& m : object.members()) members.push_back(m);
  for (std::string_view name : declared) {
    if (const json::Value* v = h.local(name)) members.push_back({name, *v});
  }
  return json::Value::object(members);
}

}  // namespace quendle::svg::helpers
