#include "arena.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using json::detail::Arena;
using json::detail::MAX_PAYLOAD;
using json::detail::MAX_WORDS;

// Takes `steps` allocations in turn, each of the given number of words, until the arena refuses one
// (or all are taken): the number of words taken and the offset of the last one.
struct Taken {
  std::size_t words = 0;
  std::size_t last_offset = 0;
  bool refused = false;
};
Taken take(Arena& arena, const std::vector<std::pair<std::size_t, std::size_t>>& steps) {
  Taken t;
  for (const auto& [count, words] : steps) {
    for (std::size_t i = 0; i < count; ++i) {
      try {
        t.last_offset = arena.allocate(words);
      } catch (const json::TooLarge&) {
        t.refused = true;
        return t;
      }
      t.words += words;
    }
  }
  return t;
}

// A document holds exactly MAX_WORDS words, however they are asked for: the mapping that holds them
// is rounded up to huge pages, and no allocation may run into that slack. Allocating leaves the words
// untouched, so the 2 GiB are only reserved, never written.
TEST(Arena, TheLimitHoldsExactlyHoweverItIsReached) {
  constexpr std::size_t STEP = 4093;  // odd, so that steps never meet the limit or a page evenly
  constexpr std::size_t STEPS = MAX_WORDS / STEP;
  constexpr std::size_t REST = MAX_WORDS - STEPS * STEP;
  struct Case {
    std::string name;
    std::vector<std::pair<std::size_t, std::size_t>> steps;
    std::size_t words;  // taken before the refusal, or in all
    bool refused;
  };
  for (const Case& c : std::vector<Case>{
           {"one allocation of the whole limit", {{1, MAX_WORDS}}, MAX_WORDS, false},
           {"one allocation past it", {{1, MAX_WORDS + 1}}, 0, true},
           {"small allocations up to the limit", {{STEPS, STEP}, {REST, 1}}, MAX_WORDS, false},
           {"small allocations past it", {{STEPS, STEP}, {REST, 1}, {1, 1}}, MAX_WORDS, true},
           {"small allocations, then one that crosses", {{STEPS, STEP}, {1, REST + 1}}, STEPS * STEP, true},
           {"a large one, then small ones past it", {{1, MAX_WORDS - 5}, {6, 1}}, MAX_WORDS, true},
       }) {
    SCOPED_TRACE(c.name);
    Arena arena;
    const Taken t = take(arena, c.steps);
    EXPECT_EQ(t.words, c.words);
    EXPECT_EQ(t.refused, c.refused);
    EXPECT_EQ(arena.size(), c.words);
    // Every offset handed out names a word of the document and fits a reference.
    if (t.words != 0) {
      EXPECT_LE(t.last_offset, MAX_PAYLOAD);
    }
  }
}

TEST(Arena, ReservingPastTheLimitIsRefused) {
  Arena arena;
  EXPECT_THROW(arena.reserve(MAX_WORDS + 1), json::TooLarge);
  arena.reserve(MAX_WORDS);
  EXPECT_EQ(arena.allocate(MAX_WORDS), 0u);
  EXPECT_THROW(arena.allocate(1), json::TooLarge);
}

}  // namespace
