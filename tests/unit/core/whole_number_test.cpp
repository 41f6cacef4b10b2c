/*
 * Tables of texts pin down two number parsers that take the whole text or return nullopt, so a bad
 * entry can't pass as zero or as its leading digits.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace {

TEST(WholeNumber, AcceptsASignedRunOfDigitsOnly) {
  struct Case { const char* text; std::optional<long long> value; };
  // The twenty nines exceed the long long maximum of 9223372036854775807, so overflow gives
  // nullopt, not a clamped value.
  const Case cases[] = {
      {"15", 15}, {"+7", 7}, {"-3", -3}, {"0", 0}, {"007", 7},
      {"", std::nullopt}, {"+", std::nullopt}, {"1.5", std::nullopt}, {"15s", std::nullopt},
      {" 15", std::nullopt}, {"abc", std::nullopt}, {"99999999999999999999", std::nullopt}, {"+-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(core::parse_whole_number(c.text), c.value) << c.text;
}

}  // namespace

namespace {

TEST(DecimalNumber, ReadsACommaOrAPointAsTheDecimalSeparator) {
  struct Case { const char* text; std::optional<double> value; };
  // Unlike whole numbers, a leading plus is refused here, and so are grouping spaces, exponents
  // and a separator without digits on both sides.
  const Case cases[] = {
      {"12,50", 12.5}, {"12.50", 12.5}, {"7", 7.0}, {"-3,5", -3.5}, {"0,01", 0.01}, {"1000000", 1e6},
      {"", std::nullopt}, {"12,", std::nullopt}, {",5", std::nullopt}, {"1,2,3", std::nullopt}, {"1.2,3", std::nullopt},
      {"1 000,00", std::nullopt}, {"12zł", std::nullopt}, {"+5", std::nullopt}, {"1e5", std::nullopt},
      {"inf", std::nullopt}, {"nan", std::nullopt}, {"-", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(core::parse_decimal_number(c.text), c.value) << c.text;
}

}  // namespace
