// The search for characters XML forbids gives the same answer however many bytes it looks at a step.
#include "scan.hpp"

#include <cstddef>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace xml::detail {
namespace {

std::string describe(ForbiddenScan scan) { return std::to_string(scan.at) + (scan.found ? " found" : ""); }

// Random texts from the bytes that matter (controls, the bytes of U+FFFE, U+FFFF and their neighbours,
// the allowed white space) over every start and end, through each way of the search.
TEST(FindForbidden, EveryWayGivesTheSameAnswer) {
  const std::string alphabet = std::string("a\t\n\r\x01\x1f\x0b", 7) + std::string(1, '\0') + "\xEF\xBF\xBE\xBD\xBB";
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 200, 'a');
    // Mostly plain letters, so that the wide steps pass over blocks as well as stopping in them.
    for (char& c : text) {
      if (random() % 6 == 0) c = alphabet[random() % alphabet.size()];
    }
    for (std::size_t from = 0; from <= text.size(); from += 1 + random() % 9) {
      const std::size_t n = from + random() % (text.size() - from + 1);
      const std::string expected = describe(find_forbidden_bytes(text.data(), from, n));
      EXPECT_EQ(describe(find_forbidden(text.data(), from, n)), expected) << ::testing::PrintToString(text);
#if defined(__x86_64__)
      EXPECT_EQ(describe(find_forbidden_sse2(text.data(), from, n)), expected) << ::testing::PrintToString(text);
      if (has_avx2()) {
        EXPECT_EQ(describe(find_forbidden_avx2(text.data(), from, n)), expected) << ::testing::PrintToString(text);
      }
#endif
      if (HasFailure()) return;
    }
  }
}

TEST(FindForbidden, CharactersCutByTheEndAreLeftUndecided) {
  for (const std::string text : {"ab\xEF", "ab\xEF\xBF"}) {
    EXPECT_EQ(describe(find_forbidden_bytes(text.data(), 0, text.size())), "2");
  }
  const std::string decided = "ab\xEF\xBF\xBD";
  EXPECT_EQ(describe(find_forbidden_bytes(decided.data(), 0, decided.size())), "5");
}

}  // namespace
}  // namespace xml::detail
