#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "ast.hpp"
#include "handlebars/error.hpp"

namespace handlebars::detail {

// Deepest nesting of blocks and of subexpressions that a template may have.
inline constexpr std::size_t MAX_SYNTAX_NESTING = 512;
inline constexpr std::size_t MAX_EXPR_NESTING = 100;

std::expected<std::unique_ptr<Program>, CompileError> parse(std::string_view source, const std::string& name);

// The standalone-line and `~` rules, applied to a parsed template.
void apply_whitespace_control(Program& root);

// Readies a tree for rendering once its whitespace is settled: drops comments and empty texts, joins
// neighbouring texts, numbers the sites and lists each program's inline partials. Compiling ends
// with it, and so does loading a compiled form (which holds none of what it derives).
void finish(Program& root);
// The same for a lazy body once it is built (its LazyBody holds the sites set aside for it); false
// when the body numbers another count of sites than declared.
bool finish_body(Program& body);

// A path segment named `name`, with what the renderer derives from the name.
Segment make_segment(std::string name);

}  // namespace handlebars::detail
