#include <gtest/gtest.h>

#include "styled_text/builder.hpp"

using namespace styled_text;

TEST(Builder, Smoke) {
    StyledStringBuilder b;
    ASSERT_TRUE(b.push_text("a"));
    const auto s = std::move(b).build();
    EXPECT_EQ(s.text(), "a");
}
