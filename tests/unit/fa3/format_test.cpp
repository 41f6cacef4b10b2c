// The formatting helpers and code lists the builder writes with.
#include <gtest/gtest.h>

#include "fa3/fa3_codes.h"
#include "fa3/fa3_error.h"
#include "fa3/fa3_format.h"
#include "fa3/fa3_text.h"
#include "fa3/iso_date.h"

namespace {

using nlohmann::json;

// Halves of a grosz go away from zero (the VAT Act), not to the even neighbour.
TEST(FormatAmount, RoundsHalvesOfAGroszAwayFromZero) {
  // The values mix JSON numbers, texts with a point or a comma, and null. Number cases such as
  // 2.665 pin rounding on the shortest decimal text, since rounding the binary value would give
  // 2.66. A small negative must come out as 0.00 without a minus sign, and null counts as zero.
  const std::vector<std::pair<json, std::string>> cases = {
      {0.125, "0.13"},  // half to even gives 0.12
      {-0.125, "-0.13"},
      {"12.345", "12.35"},  // half to even gives 12.34
      {"12.355", "12.36"},
      {2.665, "2.67"},  // shortest text 2.665, though the binary value lies below it
      {2.675, "2.68"},
      {0.005, "0.01"},
      {27, "27.00"},
      {-0.001, "0.00"},
      {"12,50", "12.50"},
      {" 7 ", "7.00"},
      {json(), "0.00"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(fa3::_format_amount(value, "x"), expected) << value;
  // Text that is no number and a JSON type that holds no amount are both refused with an
  // exception, unlike null, which becomes 0.00 above.
  EXPECT_THROW(fa3::_format_amount("12.3.4", "P_15Z"), fa3::Fa3Error);
  EXPECT_THROW(fa3::_format_amount(json::array(), "P_15Z"), fa3::Fa3Error);
}

TEST(FormatAmount, UnitPricesKeepUpToEightDecimals) {
  // At least two and at most eight decimals are written: 10 is padded to 10.00, 6.459 keeps its
  // third place, and the ninth decimal of 0.123456789 rounds the eighth up to 9.
  EXPECT_EQ(fa3::format_unit_price(6.459, "P_9A"), "6.459");
  EXPECT_EQ(fa3::format_unit_price(10, "P_9A"), "10.00");
  EXPECT_EQ(fa3::format_unit_price(0.123456789, "P_9A"), "0.12345679");
}

TEST(FormatQuantity, WholeValuesAsIntegersOthersToFourPlaces) {
  // Trailing zeros and a bare point are dropped. 1.00005 becomes 1, so a half beyond the fourth
  // place is not raised here as _format_amount raises 0.005 to 0.01. A null quantity counts as
  // one, not as zero.
  const std::vector<std::pair<json, std::string>> cases = {
      {2.5, "2.5"}, {1.00005, "1"}, {2.0, "2"}, {-1, "-1"}, {1.23456, "1.2346"}, {json(), "1"}, {"0,75", "0.75"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(fa3::_format_quantity(value), expected) << value;
}

TEST(FormatDate, EmptyIsTodayADateTimeGivesItsDate) {
  // The second argument is the day used for an empty date. The "x" in the next two checks would
  // show up in the result if that day were taken although a date is present.
  EXPECT_EQ(fa3::_format_date("", "2026-03-01"), "2026-03-01");
  EXPECT_EQ(fa3::_format_date("2026-01-15", "x"), "2026-01-15");
  EXPECT_EQ(fa3::_format_date("2026-01-15T23:59:00", "x"), "2026-01-15");
}

// A rate that can't be used gives nullopt rather than an exception, so the caller decides what to
// do. Zeros at the end are dropped (4.0 gives 4), and the seventh decimal of 1.23456789 rounds the
// sixth up, to 1.234568.
TEST(ExchangeRate, CommaOrPointUpToSixDecimalsAboveZero) {
  EXPECT_EQ(fa3::format_exchange_rate("4,3215"), "4.3215");
  EXPECT_EQ(fa3::format_exchange_rate(4.0), "4");
  EXPECT_EQ(fa3::format_exchange_rate("1.23456789"), "1.234568");
  EXPECT_EQ(fa3::format_exchange_rate("0"), std::nullopt);
  EXPECT_EQ(fa3::format_exchange_rate("-4.1"), std::nullopt);
  EXPECT_EQ(fa3::format_exchange_rate("kurs"), std::nullopt);
}

TEST(Iban, PolishAccountsOnly) {
  // Spaces, hyphens, points and the en dash (U+2013) are stripped, and 26 bare digits get the PL
  // prefix.
  EXPECT_EQ(fa3::_normalize_pl_iban("12 3456-7890.1234 5678 9012 3456"), "PL12345678901234567890123456");
  EXPECT_EQ(fa3::_normalize_pl_iban("pl61 1090 1014 0000 0712 1981 2874"), "PL61109010140000071219812874");
  EXPECT_EQ(fa3::_normalize_pl_iban("61\u20131090\u20141014000007121981 2874"), "PL61109010140000071219812874");
  // Two different answers: nullopt for an account that is not Polish, an empty string for a blank
  // field. A caller that tests just for emptiness would mix up a refused account with one that was
  // not given.
  EXPECT_EQ(fa3::_normalize_pl_iban("DE89370400440532013000"), std::nullopt);
  EXPECT_EQ(fa3::_normalize_pl_iban("  "), "");
}

TEST(InvoiceKind, FormTypesBecomeSchemaKinds) {
  // Letter case does not matter and a blank type counts as VAT. An unknown type is not refused
  // here: xyz comes back upper-cased as XYZ.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"FA", "VAT"}, {"fv", "VAT"}, {"", "VAT"},  {"Kor", "KOR"}, {"korekta", "KOR"}, {"zaliczka", "ZAL"},
      {"Zal", "ZAL"}, {"Roz", "ROZ"}, {"kor_zal", "KOR_ZAL"}, {"upr", "UPR"}, {"xyz", "XYZ"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(fa3::_normalize_invoice_type(value), expected) << value;
}

TEST(Nip, CheckDigitAndTheSchemasForm) {
  // The first nine digits are weighted 6, 5, 7, 2, 3, 4, 5, 6, 7 and summed; the remainder by 11
  // must equal the tenth digit. Here the sum is 236, and 236 mod 11 is 5, the last digit.
  EXPECT_TRUE(fa3::has_nip_checksum("5265877635"));
  EXPECT_TRUE(fa3::has_nip_checksum("7740001454"));
  EXPECT_FALSE(fa3::has_nip_checksum("5265877636"));
  EXPECT_FALSE(fa3::has_nip_checksum("1234567890"));  // the sum gives 10: no NIP has it
  // The weighted sum is 0 and so is the last digit, so the check digit alone would accept it; ten
  // zeros need a rule of their own.
  EXPECT_FALSE(fa3::has_nip_checksum("0000000000"));
  EXPECT_FALSE(fa3::has_nip_checksum("526587763"));
  EXPECT_EQ(fa3::_clean_nip("PL 526-587-76-35"), "5265877635");
}

TEST(Text, LengthsAndCutsCountCharactersNotBytes) {
  // Six characters but ten bytes in UTF-8, as four of the letters take two bytes each. A cut after
  // four bytes in the next check would give "Zaż" instead of "Zażó".
  EXPECT_EQ(fa3::utf8_length("Zażółć"), 6u);
  EXPECT_EQ(fa3::_truncate("Zażółć gęślą", 4), "Zażó");
  EXPECT_EQ(fa3::_truncate(json(), 4), "");
  // The answer is the code point of the first character that XML 1.0 does not allow; tab and
  // newline are allowed.
  EXPECT_EQ(fa3::first_forbidden_char("tab\tand\nline"), std::nullopt);
  EXPECT_EQ(fa3::first_forbidden_char("bell\x07"), 7u);
  EXPECT_EQ(fa3::first_forbidden_char("\xEF\xBF\xBE"), 0xFFFEu);
  // The bytes encode U+D800, which is not valid in UTF-8, so the answer is the replacement
  // character and not the surrogate's own number.
  EXPECT_EQ(fa3::first_forbidden_char("\xED\xA0\x80"), 0xFFFDu);  // a UTF-16 surrogate
}

TEST(IsoDate, DatesAndDateTimesOfTheCalendar) {
  // The pair of 29 February dates shows that the day is checked against the year: 2024 is a leap
  // year, 2025 is not.
  EXPECT_TRUE(fa3::parse_iso_date_time("2024-02-29"));
  EXPECT_FALSE(fa3::parse_iso_date_time("2025-02-29"));
  EXPECT_TRUE(fa3::parse_iso_date_time("2026-01-15 10:30"));
  EXPECT_TRUE(fa3::parse_iso_date_time("2026-01-15T10:30:00.123+01:00"));
  EXPECT_FALSE(fa3::parse_iso_date_time("2026-01-15T25:00"));
  EXPECT_FALSE(fa3::parse_iso_date_time("15.01.2026"));
  EXPECT_FALSE(fa3::parse_iso_date_time("2026-1-15"));
}

// The schema's rate texts, the form's types and the older stored forms, each in its own sum.
TEST(VatCodes, EveryTypeHasItsSchemaTextAndSum) {
  struct Case {
    json vat_type;
    json vat_rate;
    std::string p_12, summary;
  };
  // A vat_type that is set wins over the rate, as in {"23", 0} and {"0 WDT", 23}; with null the
  // number decides, and 0 then means "0 KR". The summary is the ending of the P_13 field that
  // takes the net amount, so zw with "7" goes to P_13_7. The margin types have a sum but no P_12
  // text.
  const std::vector<Case> cases = {
      {nullptr, 23, "23", "1"},       {nullptr, 22.0, "22", "1"},   {nullptr, 8.0, "8", "2"},
      {nullptr, "7", "7", "2"},       {nullptr, 5, "5", "3"},       {nullptr, 4, "4", "4"},
      {nullptr, 3, "3", "4"},         {nullptr, 0, "0 KR", "6_1"},  {"23", 0, "23", "1"},
      {"0 KR", 0, "0 KR", "6_1"},     {"0", 0, "0 KR", "6_1"},      {"0%", 0, "0 KR", "6_1"},
      {"0 WDT", 23, "0 WDT", "6_2"},  {"wdt", 0, "0 WDT", "6_2"},   {"0_wdt", 0, "0 WDT", "6_2"},
      {"0 EX", 0, "0 EX", "6_3"},     {"eksport", 0, "0 EX", "6_3"}, {"export", 0, "0 EX", "6_3"},
      {"zw", 0, "zw", "7"},           {" ZW ", 0, "zw", "7"},       {"np", 0, "np I", "8"},
      {"np I", 0, "np I", "8"},       {"np II", 0, "np II", "9"},   {"art100", 0, "np II", "9"},
      {"uslugi_art_100", 0, "np II", "9"}, {"oo", 0, "oo", "10"},   {"odwrotne_obciazenie", 0, "oo", "10"},
      {"marza", 0, "", "11"},         {"margin", 0, "", "11"},
  };
  for (const auto& c : cases) {
    const auto code = fa3::vat_code_of({{"vat_type", c.vat_type}, {"vat_rate", c.vat_rate}}, "Pozycja 1");
    EXPECT_EQ(code.p_12, c.p_12) << c.vat_type << " " << c.vat_rate;
    EXPECT_EQ(code.summary, c.summary) << c.vat_type << " " << c.vat_rate;
  }
  // With neither key present the item counts as taxed at 23.
  EXPECT_EQ(fa3::vat_code_of(json::object(), "Pozycja 1").p_12, "23");
}

TEST(GtuAndProcedures, ExactlyTheSchemasListsNormalised) {
  // One digit is padded to two, and the prefix may be missing or written with a space. Numbers
  // outside the list and trailing letters give nullopt instead of the nearest code.
  EXPECT_EQ(fa3::normalize_gtu("5"), "GTU_05");
  EXPECT_EQ(fa3::normalize_gtu("gtu_5"), "GTU_05");
  EXPECT_EQ(fa3::normalize_gtu(" GTU 13 "), "GTU_13");
  EXPECT_EQ(fa3::normalize_gtu("14"), std::nullopt);
  EXPECT_EQ(fa3::normalize_gtu("00"), std::nullopt);
  EXPECT_EQ(fa3::normalize_gtu("GTU_5A"), std::nullopt);
  EXPECT_EQ(fa3::normalize_procedure("b-spv dostawa"), "B_SPV_DOSTAWA");
  EXPECT_EQ(fa3::normalize_procedure("wsto_ee"), "WSTO_EE");
  EXPECT_EQ(fa3::normalize_procedure("I_42"), "I_42");
  EXPECT_EQ(fa3::normalize_procedure("I_42", true), std::nullopt);
  // These codes are refused, not mapped to newer ones, so a draft that holds one gets no procedure
  // code from here.
  for (const char* older : {"MR_T", "MR_UZ", "TT_WNT"}) EXPECT_EQ(fa3::normalize_procedure(older), std::nullopt);
}

TEST(PaymentForms, FormTextsAndCodes) {
  // Both the form's wording and the bare code are accepted, with spaces around it ignored. Unknown
  // wording and a code outside the list give nullopt, not a default form of payment.
  EXPECT_EQ(fa3::payment_form_code("Przelew"), "6");
  EXPECT_EQ(fa3::payment_form_code("Gotówka"), "1");
  EXPECT_EQ(fa3::payment_form_code(" 3 "), "3");
  EXPECT_EQ(fa3::payment_form_code("Blik"), std::nullopt);
  EXPECT_EQ(fa3::payment_form_code("8"), std::nullopt);
}

}  // namespace
