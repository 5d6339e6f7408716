#pragma once
// Walks a template's syntax tree over JSON data and writes the output as it goes.

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <json/builder.hpp>

#include "ast.hpp"
#include "handlebars/helper.hpp"
#include "handlebars/writer.hpp"
#include "registry_impl.hpp"

namespace handlebars::detail {

// Output of one rendering (or of one capture into a string): a buffer that is handed to the writer
// in pieces of about FLUSH_AT bytes as it fills, whatever the size of a single write, and the
// indentation of the standalone partials being rendered.
struct Out {
  static constexpr std::size_t FLUSH_AT = 16 * 1024;

  std::string buf;
  Writer* sink = nullptr;
  std::vector<std::string_view> indents;
  bool line_start = true;
  std::optional<std::string> error;
  EscapeFn escape_fn = append_escaped;

  void write(std::string_view s) {
    if (indents.empty()) {
      put(s);
    } else {
      write_indented(s, false);
    }
  }
  void write_escaped(std::string_view s) {
    if (indents.empty()) {
      put_escaped(s);
    } else {
      write_indented(s, true);
    }
  }
  void flush();

 private:
  // Appends to the buffer; with a writer the buffer is handed on whenever it reaches FLUSH_AT.
  void put(std::string_view s) {
    if (sink == nullptr || buf.size() + s.size() < FLUSH_AT) {
      buf.append(s);
    } else {
      put_in_pieces(s);
    }
  }
  void put_escaped(std::string_view s) {
    // A text grows at most sixfold when escaped.
    if (sink == nullptr || buf.size() + 6 * s.size() < FLUSH_AT) {
      escape_fn(buf, s);
    } else {
      put_escaped_in_pieces(s);
    }
  }
  void put_in_pieces(std::string_view s);
  void put_escaped_in_pieces(std::string_view s);
  void write_indented(std::string_view s, bool escape);
};

struct DepthFrame {
  const json::Value* ctx;
  const DepthFrame* up;
};

struct BpFrame {
  const Param* values;
  std::size_t count;
  const BpFrame* up;
};

struct CallFrame {
  std::string_view name;
  std::span<const Param> params;
  Hash hash;
  const Program* program = nullptr;
  const Program* inverse = nullptr;
  bool escaped = true;
};

struct PartialBlockFrame {
  const Program* program;
  const TemplateData* tpl;  // where the block stands
  const DepthFrame* depth;
  const BpFrame* bp;
  int outer;
};

// What the renderer found at one site of a template (Node::site, Expr::site): the helper a name
// calls, and the partial a static partial name reaches. Registered helpers and templates do not
// change while a registry renders; inline partials may, so a partial found holds for the
// generation of the inline partials it was found in.
struct Site {
  const HelperEntry* helper = nullptr;
  bool helper_known = false;
  std::uint64_t partial_generation = 0;  // 0: not looked up
  const Program* partial = nullptr;
  const TemplateData* partial_tpl = nullptr;
  const NativePartialEntry* native = nullptr;
};

// A vector that keeps its first N items in place, constructing only the slots in use.
template <class T, std::size_t N>
class SmallVec {
 public:
  SmallVec() = default;
  SmallVec(const SmallVec&) = delete;
  SmallVec& operator=(const SmallVec&) = delete;
  ~SmallVec() {
    for (std::size_t i = 0; i < std::min(n_, N); ++i) slot(i)->~T();
  }
  void push_back(T v) {
    if (heap_.empty() && n_ < N) {
      new (slot(n_++)) T(std::move(v));
      return;
    }
    if (heap_.empty()) {
      heap_.reserve(N * 2);
      for (std::size_t i = 0; i < n_; ++i) heap_.push_back(std::move(*slot(i)));
    }
    heap_.push_back(std::move(v));
    ++n_;
  }
  std::span<const T> span() const {
    return heap_.empty() ? std::span<const T>(slot(0), n_) : std::span<const T>(heap_);
  }
  std::size_t size() const { return n_; }

 private:
  T* slot(std::size_t i) { return std::launder(reinterpret_cast<T*>(storage_)) + i; }
  const T* slot(std::size_t i) const { return std::launder(reinterpret_cast<const T*>(storage_)) + i; }
  alignas(T) unsigned char storage_[sizeof(T) * N];
  std::vector<T> heap_;
  std::size_t n_ = 0;
};

// Puts a value back when the scope ends, however it ends: an exception that passes through a
// rendering (a failed allocation, which a helper's call turns into an error and the rendering then
// goes on to report) must leave no pointer to state that is gone and no count off by one.
template <class T>
class [[nodiscard]] Restore {
 public:
  explicit Restore(T& place) noexcept : place_(place), saved_(place) {}
  Restore(T& place, std::type_identity_t<T> value) noexcept : place_(place), saved_(std::exchange(place, value)) {}
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;
  ~Restore() { place_ = saved_; }

 private:
  T& place_;
  T saved_;
};

class Renderer {
 public:
  // `root` must outlive the renderer; it is read through a view.
  Renderer(const Registry::Impl& registry, const json::Value& root, Out& out);

  Status render_root(const TemplateData& tpl);

  // For HelperContext.
  const json::Value& context() const { return *depth_->ctx; }
  const json::Value& root() const { return root_; }
  bool strict() const { return reg_.strict; }
  void log(LogLevel level, std::string_view message) const;
  Status render_program(const Program* p, const json::Value& ctx, const Param* bps = nullptr, std::size_t nbp = 0);
  Status render_in_new_block(const Program* p, const json::Value& ctx, std::span<const json::Value> bps,
                             LocalVariables locals);
  std::expected<std::string, RenderError> render_to_string(const Program* p);
  Status render_into(const Program* p, std::string& text);
  Out& out() { return *out_; }
  std::size_t block_count() const { return nblocks_; }
  LocalVariables* block_at(std::size_t level) { return level < nblocks_ ? &blocks_[nblocks_ - 1 - level] : nullptr; }
  // Block contexts are kept for reuse: pushing one clears a spare instead of allocating.
  LocalVariables& push_block() {
    if (nblocks_ < blocks_.size())
      blocks_[nblocks_].clear();
    else
      blocks_.emplace_back();
    return blocks_[nblocks_++];
  }
  void pop_block() { --nblocks_; }
  // Pops the block pushed last when the scope ends.
  class [[nodiscard]] PopBlock {
   public:
    explicit PopBlock(Renderer& r) noexcept : r_(r) {}
    PopBlock(const PopBlock&) = delete;
    PopBlock& operator=(const PopBlock&) = delete;
    ~PopBlock() { r_.pop_block(); }

   private:
    Renderer& r_;
  };
  static std::vector<std::pair<std::string, json::Value>>& vars(LocalVariables& l) { return l.vars_; }

 private:
  using Result = std::expected<Param, RenderError>;
  struct Args {
    SmallVec<Param, 4> params;
    SmallVec<HashEntry, 4> hash;
  };

  Status render_node(const Node& n);
  Status render_mustache(const Node& n);
  Status render_block(const Node& n);
  Status render_partial(const Node& n);
  Status render_partial_block(int index, const json::Value& ctx, const Node& call);
  // Renders the partial found for the call `n` (natively when it can) in the context `ctx`.
  Status render_partial_body(const Node& n, const Site& found, const json::Value& ctx);
  Status render_section(const Param& value, const Program* program, const Program* inverse);
  Status each_iteration(const json::Value& collection, const Program* program);
  Status register_inline_partials(const Program& p);
  // The partial a static name reaches now (cached at the call's site).
  const Site& resolve_partial(const Node& n, std::string_view name);
  bool native_applies(const NativePartialEntry& native) const;

  Result eval(const Expr& e);
  Result eval_subexpr(const Expr& e);
  Param lookup(const Expr& e) const;
  const HelperEntry* find_helper(std::string_view name) const;
  const HelperEntry* helper_at(std::uint32_t site, const Expr& head);
  // The helper a mustache or block calls: none for a plain value, an error for a missing helper.
  std::expected<const HelperEntry*, RenderError> head_helper(const Node& n);
  Result call_helper(const HelperEntry& h, std::string_view name, const Call& call, const Program* program,
                     const Program* inverse, bool escaped);
  Status eval_args(const Call& call, Args& args);
  Result run_builtin(Builtin b, const CallFrame& f);
  void write_value(const json::Value& v, bool escaped);
  Status check_out() {
    if (out_->error) [[unlikely]]
      return std::unexpected(RenderError::io(*out_->error));
    return {};
  }
  // The template whose nodes are rendered now, and its sites.
  void enter_template(const TemplateData* tpl);
  // Goes back to the template rendered before when the scope ends (one already entered: no
  // allocation).
  class [[nodiscard]] LeaveTemplate {
   public:
    explicit LeaveTemplate(Renderer& r) noexcept : r_(r), saved_(r.template_) {}
    LeaveTemplate(const LeaveTemplate&) = delete;
    LeaveTemplate& operator=(const LeaveTemplate&) = delete;
    ~LeaveTemplate() { r_.enter_template(saved_); }

   private:
    Renderer& r_;
    const TemplateData* saved_;
  };
  Site& site(std::uint32_t index) { return sites_[index]; }

  const Registry::Impl& reg_;
  json::Value root_;
  Out* out_;
  const DepthFrame* depth_ = nullptr;
  const BpFrame* bp_ = nullptr;
  std::vector<LocalVariables> blocks_;
  std::size_t nblocks_ = 0;
  std::vector<PartialBlockFrame> partial_blocks_;
  int current_pb_ = -1;
  struct InlinePartial {
    const Program* program;
    const TemplateData* tpl;  // where it is defined
  };
  NameMap<InlinePartial> inline_partials_;
  // Changes whenever an inline partial name comes to mean another definition.
  std::uint64_t inline_generation_ = 1;
  std::size_t nesting_ = 0;
  std::size_t steps_ = 0;
  std::size_t partial_depth_ = 0;
  const TemplateData* template_ = nullptr;  // the template whose nodes are being rendered
  Site* sites_ = nullptr;                   // its sites
  struct TemplateSites {
    const TemplateData* tpl;
    std::unique_ptr<Site[]> sites;
    std::unique_ptr<std::uint32_t[]> names;
  };
  std::uint32_t* names_ = nullptr;  // the current template's name sites
  std::uint32_t name_count_ = 0;
  // Where a path segment's name was found last (a member's index, a local variable's place).
  std::uint32_t* name_hint(const Segment& s) const { return s.site < name_count_ ? &names_[s.site] : nullptr; }
  std::optional<json::Value> child(const json::Value& v, const Segment& s) const;
  const json::Value* local(const LocalVariables& block, const Segment& s) const;
  std::vector<TemplateSites> template_sites_;
  std::string scratch_;  // text of a value being written
  // Makes the objects the renderer builds (a partial's context with its hash), reused.
  json::Builder& builder() {
    if (!builder_) builder_ = std::make_unique<json::Builder>();
    return *builder_;
  }
  std::unique_ptr<json::Builder> builder_;

  friend class handlebars::HelperContext;
};

// The text a value writes: strings as they are, numbers as their JSON text, booleans as "true" and
// "false", null as nothing, arrays as their items joined by "," and objects as "[object Object]".
void append_value_text(std::string& out, const json::Value& v, int depth = 0);
bool js_truthy(const json::Value& v);

}  // namespace handlebars::detail
