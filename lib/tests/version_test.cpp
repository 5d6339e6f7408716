/*
 * Checks that the version string contains exactly two dots.
 */
#include "quendle/version.hpp"

#include <gtest/gtest.h>

#include <algorithm>

TEST(Version, IsDottedTriple) {
  const auto v = quendle::version();
  EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 2) << v;
}
