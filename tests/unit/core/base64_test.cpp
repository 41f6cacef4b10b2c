#include "core/base64.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64, EncodesBothAlphabetsWithAndWithoutPadding) {
  const std::string bytes("\xfb\xff\xfe", 3);
  EXPECT_EQ(core::base64_encode(bytes), "+//+");
  EXPECT_EQ(core::base64url_encode(bytes), "-__-");
  EXPECT_EQ(core::base64_encode("a"), "YQ==");
  EXPECT_EQ(core::base64url_encode("a", false), "YQ");
  EXPECT_EQ(core::base64_encode(""), "");
}

TEST(Base64, DecodesEitherAlphabetAndRejectsGarbage) {
  EXPECT_EQ(core::base64_decode("-__-"), std::string("\xfb\xff\xfe", 3));
  EXPECT_EQ(core::base64_decode("+//+"), std::string("\xfb\xff\xfe", 3));
  EXPECT_EQ(core::base64_decode("YQ"), "a");
  EXPECT_EQ(core::base64_decode("YQ=="), "a");
  EXPECT_FALSE(core::base64_decode("Y").has_value());
  EXPECT_FALSE(core::base64_decode("YQ==\n").has_value());
  EXPECT_FALSE(core::base64_decode("Y!==").has_value());
  EXPECT_FALSE(core::base64_decode("YR==").has_value());  // non-zero leftover bits
}

}  // namespace
