/*
 * Checks decimal numbers by comparing the text they are written as with the text expected. Values
 * enter as text through parse(), by way of dec(), or as doubles through format_fixed() and
 * from_double(); they leave through to_fixed(), to_string() or to_double().
 */
#include "core/decimal.h"

#include <gtest/gtest.h>

namespace {

using core::Decimal;
using core::Rounding;

// A text that does not parse marks the test as failed and yields a default Decimal, so the
// remaining checks still run.
Decimal dec(const char* text) {
  const auto d = Decimal::parse(text);
  EXPECT_TRUE(d.has_value()) << text;
  return d.value_or(Decimal());
}

TEST(Decimal, RoundsHalfEvenAndHalfUpOnTheDecimalDigits) {
  struct Case {
    const char* text;
    int places;
    const char* half_even;
    const char* half_up;
  } cases[] = {
      {"2.675", 2, "2.68", "2.68"}, {"0.125", 2, "0.12", "0.13"}, {"0.135", 2, "0.14", "0.14"},
      {"-0.125", 2, "-0.12", "-0.13"}, {"-0.001", 2, "0.00", "0.00"}, {"1.005", 2, "1.00", "1.01"},
      {"12", 2, "12.00", "12.00"},      {"0.5", 0, "0", "1"},          {"1.5", 0, "2", "2"},
      {"99.995", 2, "100.00", "100.00"}, {"1e3", 2, "1000.00", "1000.00"}, {"1.2345E-2", 4, "0.0123", "0.0123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dec(c.text).to_fixed(c.places, Rounding::half_even), c.half_even);
    EXPECT_EQ(dec(c.text).to_fixed(c.places, Rounding::half_up), c.half_up);
  }
}

TEST(Decimal, DoublesEnterThroughTheirShortestText) {
  // 2.675 and 1.005 lie below their decimal text in binary; the text decides.
  EXPECT_EQ(core::format_fixed(2.675, 2), "2.68");
  EXPECT_EQ(core::format_fixed(1.005, 2, Rounding::half_up), "1.01");
  EXPECT_EQ(core::format_fixed(0.1 + 0.2, 2), "0.30");
  EXPECT_EQ(core::format_fixed(-0.0, 2), "0.00");
  EXPECT_EQ(core::format_fixed(123.0 / 1.23, 2), "100.00");
  EXPECT_EQ(core::format_fixed(10.0 / 3, 4), "3.3333");
  EXPECT_EQ(core::format_fixed(1e-40, 2), "0.00");
  // 1e300 has 301 digits before the point, and zero places add neither a point nor decimals.
  EXPECT_EQ(core::format_fixed(1e300, 0).size(), 301u);  // beyond the type: the binary value
  EXPECT_FALSE(Decimal::from_double(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(Decimal::from_double(std::numeric_limits<double>::infinity()));
}

TEST(Decimal, ParsesOnlyPlainDecimalText) {
  // The last text is well formed but has 39 digits, so parse() must refuse for size as well as for
  // form.
  for (const char* bad : {"", "-", ".", "1.2.3", "1,5", " 1", "1 ", "e5", "1e", "1e+", "0x10", "nan", "inf",
                          "123456789012345678901234567890123456789"})
    EXPECT_FALSE(Decimal::parse(bad)) << bad;
  EXPECT_EQ(dec("+1.50").to_string(), "1.50");
  EXPECT_EQ(dec(".5").to_string(), "0.5");
  EXPECT_EQ(dec("5.").to_string(), "5");
  EXPECT_EQ(dec("-0.000").to_string(), "0");
  EXPECT_EQ(dec("1e-31").to_string(), "0.000000000000000000000000000000");  // beyond MAX_SCALE
  // 1.5e-30 needs 31 decimals; the scale stops at the limit instead of the text being refused.
  EXPECT_EQ(dec("1.5e-30").scale(), Decimal::MAX_SCALE);
}

TEST(Decimal, ArithmeticIsExact) {
  EXPECT_EQ((dec("0.1") + dec("0.2")).to_string(), "0.3");
  EXPECT_EQ((dec("10") - dec("0.01")).to_string(), "9.99");
  EXPECT_EQ((dec("1.23") * dec("-4.5")).to_string(), "-5.535");
  // Equality compares values, not scales, although to_string() would write these two differently.
  EXPECT_EQ(dec("1.50"), dec("1.5"));
  EXPECT_LT(dec("-1"), dec("0.001"));
  EXPECT_DOUBLE_EQ(dec("98.5").to_double(), 98.5);
  EXPECT_THROW(dec("99999999999999999999999999999999999999") * dec("10"), std::overflow_error);
}

}  // namespace
