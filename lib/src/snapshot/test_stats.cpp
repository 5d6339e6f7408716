/*
 * Counts the matches that reach a required precision and gives debug forms of the statistics and
 * of a precision.
 */
#include "quendle/snapshot/test_stats.hpp"

#include <algorithm>

#include <debug_text/debug_struct.hpp>

namespace quendle::test {

std::string debug_form(MatchPrecision precision) {
  return precision == MatchPrecision::Precise ? "Precise" : "TextOnly";
}

// Counted afresh from `matches` at each call, in linear time.
std::size_t TestStats::passed(MatchPrecision required) const noexcept {
  return static_cast<std::size_t>(
      std::ranges::count_if(matches, [required](MatchResult result) { return passes(result, required); }));
}

std::string debug_form(const TestStats& stats) {
  return debug_text::DebugStruct("TestStats").field("matches", stats.matches).finish();
}

}  // namespace quendle::test
