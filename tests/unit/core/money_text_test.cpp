/*
 * Checks how amounts and unit prices are written in Polish. Decimals or doubles go through the
 * formatting functions, and shown() makes the result comparable with plain text.
 */
#include "core/money_text.h"

#include <gtest/gtest.h>

namespace {

using core::Decimal;

// The tests write the no-break space as "_" to stay readable.
std::string shown(std::string text) {
  // The space takes two bytes in UTF-8, hence the 2. The loop ends because the replacement
  // contains no such space.
  for (size_t at; (at = text.find(core::NO_BREAK_SPACE)) != std::string::npos;) text.replace(at, 2, "_");
  return text;
}

// Bad text makes value() throw, which ends the test at once.
Decimal dec(const char* text) { return Decimal::parse(text).value(); }

// Rounding comes before grouping: 999.995 becomes 1000.00 and only then gets its separator. An
// empty currency means złoty; other codes are trimmed and put in capitals.
TEST(MoneyText, GroupsThousandsWithADecimalCommaAndTheCurrency) {
  struct Case {
    const char* value;
    const char* currency;
    const char* expected;
  } cases[] = {
      {"1234.56", "PLN", "1_234,56_zł"}, {"984", "PLN", "984,00_zł"},       {"0", "", "0,00_zł"},
      {"1234567.5", "PLN", "1_234_567,50_zł"}, {"-1234.5", "PLN", "-1_234,50_zł"}, {"-0.001", "PLN", "0,00_zł"},
      {"100", "eur", "100,00_EUR"},      {"999.995", " usd ", "1_000,00_USD"}, {"12345678901234.56", "PLN", "12_345_678_901_234,56_zł"},
      {"2.675", "PLN", "2,68_zł"},      {"2.665", "PLN", "2,66_zł"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(shown(core::polish_money(dec(c.value), c.currency)), c.expected);
  }
}

TEST(MoneyText, UnitPricesKeepUpToFourDecimalsWhereTheyHaveThem) {
  EXPECT_EQ(shown(core::polish_number(dec("12.3456"), 2, 4)), "12,3456");
  EXPECT_EQ(shown(core::polish_number(dec("12.3"), 2, 4)), "12,30");
  EXPECT_EQ(shown(core::polish_number(dec("1250.12345"), 2, 4)), "1_250,1234");
  EXPECT_EQ(shown(core::polish_number(dec("7"), 0, 0)), "7");
}

TEST(MoneyText, DoublesAreWrittenFromTheirShortestDecimalText) {
  // 0.1 + 0.2 is 0.30000000000000004 in binary; 1.005 is just below 1.005 in binary.
  EXPECT_EQ(shown(core::polish_money(0.1 + 0.2)), "0,30_zł");
  EXPECT_EQ(shown(core::polish_money(1.005)), "1,00_zł");  // half to even on the decimal 1.005
  EXPECT_EQ(shown(core::polish_money(984.0, "PLN")), "984,00_zł");
}

}  // namespace
