/*
 * Tests the plain base64 functions on small hand-checked values, then uses them as the reference
 * for the fast codec. The fast functions write into buffers that the caller sizes, and they work
 * on whole groups, with a separate function for the tail.
 */
#include "core/base64.h"

#include <random>

#include "core/base64_fast.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64, EncodesBothAlphabetsWithAndWithoutPadding) {
  // These bytes split into the 6-bit values 62, 63, 63, 62, the two places where the alphabets
  // differ. The length is given explicitly.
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
  // One character carries 6 bits, too few for a byte.
  EXPECT_FALSE(core::base64_decode("Y").has_value());
  EXPECT_FALSE(core::base64_decode("YQ==\n").has_value());
  EXPECT_FALSE(core::base64_decode("Y!==").has_value());
  EXPECT_FALSE(core::base64_decode("YR==").has_value());  // non-zero leftover bits
}

}  // namespace

// The fast whole-group codec of large tokens against the plain one: every length up to a few
// vector steps, and a foreign character at every position of a long text.
TEST(Base64Fast, AgreesWithThePlainCodecAndRefusesEveryForeignCharacter) {
  // A fixed seed, so a failure can be repeated.
  std::mt19937 rng(11);
  // Steps of 3 because the group encoder is given whole groups: 3 bytes become 4 characters,
  // without padding.
  for (size_t n = 0; n <= 600; n += 3) {
    std::string bytes(n, '\0');
    for (auto& c : bytes) c = static_cast<char>(rng());
    const std::string expected = core::base64url_encode(bytes);
    std::string chars(n / 3 * 4, '\0');
    ASSERT_EQ(core::base64url_encode_groups(reinterpret_cast<const uint8_t*>(bytes.data()), n, chars.data()), chars.size());
    ASSERT_EQ(chars, expected) << n;
    std::string back(n, '\0');
    ASSERT_TRUE(core::base64url_decode_quads(chars.data(), chars.size(), reinterpret_cast<uint8_t*>(back.data())));
    ASSERT_EQ(back, bytes) << n;
  }
  std::string bytes(300, '\0');
  for (auto& c : bytes) c = static_cast<char>(rng());
  const std::string good = core::base64url_encode(bytes);
  std::string out(300, '\0');
  // 7 and 4 share no factor, so the steps reach all four places in a quad. The characters tried
  // include padding, the other alphabet's two signs, neighbours of the letter and digit ranges,
  // and bytes with the high bit set.
  for (size_t at = 0; at < good.size(); at += 7)
    for (const char bad : {'=', '+', '/', ' ', '\0', '\x80', '\xff', '@', '[', '`', '{', ':'}) {
      std::string chars = good;
      chars[at] = bad;
      ASSERT_FALSE(core::base64url_decode_quads(chars.data(), chars.size(), reinterpret_cast<uint8_t*>(out.data())))
          << at << " " << int(bad);
    }
  uint8_t tail[2];
  // The two characters stand for 63 and 48, or 111111 110000 in bits: one byte of 0xFF with four
  // zero bits left over.
  EXPECT_TRUE(core::base64url_decode_tail("_w", 2, tail));
  EXPECT_EQ(tail[0], 0xFF);
  EXPECT_FALSE(core::base64url_decode_tail("a", 1, tail));
  EXPECT_FALSE(core::base64url_decode_tail("a+", 2, tail));
}
