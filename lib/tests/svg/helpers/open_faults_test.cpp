// Helper cases that fail today; not in the build list until they are mended.
#include <gtest/gtest.h>

#include "helper_test_support.hpp"

namespace {

using helpers_test::render;

// Signed 64-bit bounds are taken as they are, so the length of the range must be computed without
// overflowing: today the difference wraps (undefined behaviour) and the list is allocated.
TEST(RangeHelper, SignedBoundsBeyondTwoToThe53) {
  EXPECT_EQ(render("{{range -9223372036854775808 9223372036854775807}}"),
            "error: too many elements in range: 18446744073709551615, use <= 10000000");
  EXPECT_EQ(render("{{range -9223372036854775808 0}}"),
            "error: too many elements in range: 9223372036854775808, use <= 10000000");
  EXPECT_EQ(render("{{len (range 9223372036854775800 9223372036854775807)}}"), "7");
}

// Any non-negative JSON integer is accepted as digits, and one above 15 is too many.
TEST(RoundHelper, DigitsAboveTheSignedRange) {
  EXPECT_EQ(render("{{round 1 digits=18446744073709551615}}"), "error: too many digits: 18446744073709551615, use <= 15");
  EXPECT_EQ(render("{{round 1 digits=9223372036854775808}}"), "error: too many digits: 9223372036854775808, use <= 15");
}

}  // namespace
