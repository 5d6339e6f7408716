/*
 * Checks base64 encoding of short texts and raw bytes against fixed results.
 */
#include "json/base64.hpp"

#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string enc(std::string_view s) {
  return json::base64_encode({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

TEST(Base64, StandardAlphabetWithPadding) {
  EXPECT_EQ(enc(""), "");
  EXPECT_EQ(enc("f"), "Zg==");
  EXPECT_EQ(enc("fo"), "Zm8=");
  EXPECT_EQ(enc("foo"), "Zm9v");
  EXPECT_EQ(enc("foobar"), "Zm9vYmFy");
  // The first three bytes split into the 6-bit groups 62, 63, 62, 63, so both + and / appear.
  const std::vector<std::uint8_t> high = {0xfb, 0xff, 0xbf, 0x00};
  EXPECT_EQ(json::base64_encode(high), "+/+/AA==");
  std::vector<std::uint8_t> big(3000, 0xab);
  const std::string b = json::base64_encode(big);
  EXPECT_EQ(b.size(), 4000u);
  EXPECT_EQ(b.find('\n'), std::string::npos);
}

}  // namespace
