#pragma once
// The syntax tree of a compiled template. Shapes follow the reference grammar closely, because the
// whitespace rules (standalone lines, `~`) are defined over exactly these node sequences.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <json/value.hpp>

#include "handlebars/error.hpp"

namespace handlebars::detail {

// Where a node or expression begins: a byte offset into the template's text. Lines and columns are
// counted only when an error names them (source_position.hpp), so that compiling stays linear.
using Offset = std::size_t;

struct Segment {
  std::string name;
  std::size_t index = 0;   // array index when `is_index`
  bool is_index = false;   // a canonical non-negative integer
  bool is_length = false;  // "length": the size of an array, the length of a string
  std::uint32_t site = 0;  // where the renderer keeps the place it found the name last
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct HashPair {
  std::string key;
  ExprPtr value;
};

// A head with parameters and a hash: mustaches, blocks, subexpressions, partial calls.
struct Call {
  ExprPtr head;
  std::vector<ExprPtr> params;
  std::vector<HashPair> hash;  // sorted by key, each key once (the last one given wins)
};

enum class ExprKind : std::uint8_t { Path, Literal, SubExpr };

// How a call's head is treated: always a helper, a helper when one is registered, or a plain value.
enum class HeadKind : std::uint8_t { Helper, Ambiguous, Simple };

// What the first segment of a data path (`@name`) names.
enum class DataVar : std::uint8_t { Named, Root, PartialBlock };

struct Expr {
  ExprKind kind = ExprKind::Path;
  Offset offset = 0;
  // Path
  bool data = false;
  bool scoped = false;
  std::uint32_t depth = 0;
  std::vector<Segment> parts;
  std::string original;  // also the literal's text
  int bp_depth = -1;     // block parameter: the declaring block (0 = innermost declaring one)
  int bp_index = -1;
  DataVar data_var = DataVar::Named;
  // Literal
  json::Value literal;
  bool undefined = false;
  // SubExpr
  std::unique_ptr<Call> call;
  HeadKind head_kind = HeadKind::Simple;
  std::uint32_t site = 0;  // where the renderer keeps the helper it found for this call

  // A name that may call a helper. A data path (`@max`) always reads a local variable.
  bool simple_id() const { return kind == ExprKind::Path && !data && parts.size() == 1 && !scoped && depth == 0; }
};

struct StripFlags {
  bool open = false;
  bool close = false;
};

enum class NodeKind : std::uint8_t { Content, Mustache, Block, Partial, PartialBlock, Comment, InlinePartial };

struct Program;

struct Node {
  NodeKind kind = NodeKind::Content;
  Offset offset = 0;
  // Content
  std::string value;
  std::string original;
  bool left_stripped = false;
  bool right_stripped = false;
  // Mustache, Block, Partial, PartialBlock, InlinePartial
  Call call;
  HeadKind head_kind = HeadKind::Simple;
  bool escaped = true;
  StripFlags strip;  // Mustache, Partial, Comment
  StripFlags open_strip, inverse_strip, close_strip;
  bool has_inverse_strip = false;
  bool has_close_strip = false;
  std::unique_ptr<Program> program;
  std::unique_ptr<Program> inverse;
  std::string indent;  // standalone partial: the indentation of its line
  // Mustache, Block, Partial, PartialBlock, InlinePartial: where the renderer keeps the helper or
  // partial it found for this call.
  std::uint32_t site = 0;
  bool calls_partial_block = false;  // `{{> @partial-block}}`
};

// The body of a block or inline partial of a loaded template, kept in its compiled form until it is
// first rendered (serialize.hpp builds it): a rendering builds only the branches and partials it
// takes.
struct LazyBody {
  std::string_view bytes;  // the body's compiled form, in the template's compiled bytes
  std::size_t at = 0;      // where those begin in the compiled bytes
  std::size_t depth = 0;   // how deep the body is nested
  // The sites the body numbers, and the first of them (set by finish).
  std::uint32_t sites = 0, name_sites = 0;
  std::uint32_t site_base = 0, name_site_base = 0;
  std::atomic<bool> built{false};
  std::unique_ptr<LoadError> error;  // why it could not be built

  // Built, and sound: the program's body may be read.
  bool ready() const { return built.load(std::memory_order_acquire) && !error; }
};

struct Program {
  std::vector<Node> body;
  std::vector<std::string> block_params;
  bool chained = false;
  // Inline partials defined directly in this program, registered when the program starts rendering.
  std::vector<const Node*> inline_partials;
  // The root program: how many sites (Node::site, Expr::site) and name sites (Segment::site) the
  // template numbers.
  std::uint32_t site_count = 0;
  std::uint32_t name_site_count = 0;
  // Set on a loaded template's programs but the root and partial blocks' (which the renderer reads
  // before rendering them): the body above is empty until built.
  std::unique_ptr<LazyBody> lazy;
};

struct TemplateData {
  std::string name;
  std::string_view source;  // for the lines and columns of render errors
  std::string storage;      // what `source` and lazy bodies view, unless it outlives the template
  std::unique_ptr<Program> root;
};

}  // namespace handlebars::detail
