#pragma once

// The local-variable helpers: scope, set and splat_vars, over the engine's block-local variables.

#include <string>
#include <vector>

#include "svg/helpers/trace.hpp"

namespace quendle::svg::helpers {

/// `{{#scope a=1 b=2}}...{{/scope}}`: declares the variables for the block, then restores the
/// block's variables, keeping the values that `set` gave to variables that existed before.
Result scope(handlebars::HelperContext& h);
/// `{{set @path value}}`, `{{#set @path}}json{{/set}}`, `{{#set @path append=true}}text{{/set}}`:
/// assigns an existing local variable of the current or an enclosing block.
Result set(handlebars::HelperContext& h);
/// `(splat_vars object)`: a copy of the object with the innermost scope's variables added.
Result splat_vars(handlebars::HelperContext& h);

/// This thread's names declared by the innermost rendering `scope`, and those assigned by `set`
/// since it began (both empty outside every scope), sorted.
std::vector<std::string> declared_vars();
std::vector<std::string> assigned_vars();

}  // namespace quendle::svg::helpers
