// NIP check digits and bank account numbers (NRB and IBAN check digits).
#include <gtest/gtest.h>

#include "core/bank_account.h"
#include "core/nip.h"

namespace {

// The ninefold weights 6, 5, 7, 2, 3, 4, 5, 6, 7 give 236 for 526587763, and 236 mod 11 is 5, the
// tenth digit. Ending in 6 therefore fails. Nine or eleven digits, a letter and empty text fail as
// well.
TEST(Nip, DigitsAndCheckDigit) {
  EXPECT_EQ(core::nip_digits("PL 526-587-76-35"), "5265877635");
  EXPECT_EQ(core::nip_digits(""), "");
  for (const char* good : {"5265877635", "7740001454", "1111111111"}) EXPECT_TRUE(core::is_valid_nip(good)) << good;
  // 1234567890: the weighted sum leaves 10, which no check digit can be.
  for (const char* bad : {"5265877636", "1234567890", "526587763", "52658776350", "526587763a", ""})
    EXPECT_FALSE(core::is_valid_nip(bad)) << bad;
}

// Empty text gives no problem, so an account may be left out.
TEST(BankAccount, PolishAccountsAndForeignIbansWithTheirCheckDigits) {
  const std::string format =
      "Nieprawidłowy numer rachunku bankowego: podaj 26 cyfr rachunku polskiego (opcjonalnie poprzedzonych PL) albo numer IBAN.";
  const std::string check = "Nieprawidłowy numer rachunku bankowego: cyfry kontrolne się nie zgadzają.";
  struct Case { const char* account; std::string problem; };
  // Moving the country code and check digits to the end, with letters as numbers, must leave 1
  // modulo 97. Raising 61 to 62 leaves 2, which gives the check message. A wrong shape gives the
  // format message instead.
  const Case cases[] = {
      {"", ""},
      {"61109010140000071219812874", ""},
      {"61 1090 1014 0000 0712 1981 2874", ""},
      {"PL61 1090 1014 0000 0712 1981 2874", ""},
      {"pl61-1090-1014-0000-0712-1981-2874", ""},
      {"DE89 3704 0044 0532 0130 00", ""},
      {"GB82WEST12345698765432", ""},
      {"62109010140000071219812874", check},
      {"PL62109010140000071219812874", check},
      {"DE88370400440532013000", check},
      {"6110901014000007121981287", format},     // 25 digits
      {"PL6110901014000007121981287A", format},  // letters in a Polish account
      {"1090 1014", format},
      {"konto", format},
      {"DE89 3704 0044 0532 0130 00!", format},
  };
  for (const auto& c : cases) EXPECT_EQ(core::bank_account_problem(c.account), c.problem) << c.account;
}

}  // namespace
