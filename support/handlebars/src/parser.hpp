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

}  // namespace handlebars::detail
