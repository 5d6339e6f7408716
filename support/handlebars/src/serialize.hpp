#pragma once
// Building what the loader of a compiled form leaves for later.

#include <expected>

#include "ast.hpp"
#include "handlebars/error.hpp"

namespace handlebars::detail {

// Builds a lazy body (Program::lazy) from its compiled form, once, whichever thread renders it
// first; the error when its bytes are damaged (then and on every later call).
std::expected<void, LoadError> build_lazy_body(const Program& p);

}  // namespace handlebars::detail
