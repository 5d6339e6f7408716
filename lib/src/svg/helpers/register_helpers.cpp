/*
 * Fills a template registry with the program's helpers, pairing each template name with the
 * function or object that runs it. All but one go through register_traced; the debug helper is
 * registered directly.
 */
#include "svg/helpers/register_helpers.hpp"

#include "svg/helpers/arith.hpp"
#include "svg/helpers/strings.hpp"
#include "svg/helpers/trace.hpp"
#include "svg/helpers/vars.hpp"

namespace quendle::svg::helpers {

void register_helpers(handlebars::Registry& registry) {
  // Six names share one callable type; the stored op tells each instance what to compute, and
  // arith_name supplies the matching name.
  for (ArithOp op : {ArithOp::Add, ArithOp::Sub, ArithOp::Mul, ArithOp::Div, ArithOp::Min, ArithOp::Max}) {
    register_traced(registry, std::string(arith_name(op)), ArithHelper{op});
  }
  register_traced(registry, "round", round);
  register_traced(registry, "range", range);
  register_traced(registry, "count_lines", count_lines);
  register_traced(registry, "split_lines", split_lines);
  register_traced(registry, "tab_runs", tab_runs);
  register_traced(registry, "repeat", repeat);
  register_traced(registry, "trim", trim);
  register_traced(registry, "char_width", char_width);
  register_traced(registry, "css_escape", css_escape);
  // The template name differs from the C++ function name here.
  register_traced(registry, "typeof", type_of);
  register_traced(registry, "scope", scope);
  register_traced(registry, "set", set);
  register_traced(registry, "splat_vars", splat_vars);
  // The debug helper logs at INFO on its own and opens no span.
  registry.register_helper("debug", debug);
}

}  // namespace quendle::svg::helpers
