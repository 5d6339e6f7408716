#pragma once
// How closely each re-run output matched the recorded one, and the counts over a transcript.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quendle::test {

// How much of an output is compared; TextOnly < Precise.
enum class MatchPrecision : std::uint8_t {
  // The plain texts only.
  TextOnly = 0,
  // The plain texts and the colours and effects of every span.
  Precise = 1,
};

// "TextOnly", "Precise"
std::string debug_form(MatchPrecision precision);

// The result of comparing one output: none when the texts differ, TextOnly when they are equal but the
// styles were not compared or differ, Precise when texts and styles are equal. None ranks below both.
using MatchResult = std::optional<MatchPrecision>;

// Whether `result` reaches `required`.
constexpr bool passes(MatchResult result, MatchPrecision required) noexcept {
  return result.has_value() && *result >= required;
}

// One result per compared input, in transcript order.
struct TestStats {
  std::vector<MatchResult> matches;

  // The results that reach `required`.
  std::size_t passed(MatchPrecision required) const noexcept;
  // The others.
  std::size_t failures(MatchPrecision required) const noexcept { return matches.size() - passed(required); }

  friend bool operator==(const TestStats&, const TestStats&) = default;
};

// "TestStats { matches: [Some(Precise), None] }"
std::string debug_form(const TestStats& stats);

}  // namespace quendle::test
