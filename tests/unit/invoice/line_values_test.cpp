// Derived values of line items: quantity, unit, amounts and the effective unit price.
#include <gtest/gtest.h>

#include "invoice_fixtures.h"

namespace {

struct ExpectedLine {
  const char* nazwa;
  const char* ilosc;
  const char* jednostka;
  const char* cena_jedn;
  const char* wartosc_netto;
  const char* wartosc_brutto;
  const char* stawka_vat;
  const char* kwota_vat;
};

TEST(LineValues, DerivesQuantityUnitAmountsAndUnitPrice) {
  const invoice::ParsedInvoice p = invoice_test::read_fixture("lines.xml");
  const ExpectedLine expected[] = {
      // P_8A holds the quantity, P_8B a unit: the number wins as quantity, the unit defaults.
      {"Quantity in the unit field", "5", "szt.", "10.0000", "50", "", "23", "11.50"},
      // Only the gross amount: net and VAT come from the rate.
      {"Gross only", "1", "szt.", "100.0000", "100.00", "123.00", "23", "23.00"},
      // A rate that is not a number counts as 0.
      {"Exempt", "2", "godz.", "50.0000", "100", "", "zw", "0.00"},
      // A stated unit price is kept exactly as stored.
      {"Price as stored", "3", "szt.", "12,50", "37.50", "", "8", "3.00"},
      // Stated VAT is normalised; net comes from the gross; net / quantity beats P_9B.
      {"Stated VAT and gross", "1", "szt.", "200.0000", "200.00", "246.00", "23", "46.00"},
      // Nothing usable: texts kept, amounts zero, price "0" since P_9B is not a number.
      {"Nothing stated", "none", "szt.", "0", "0.00", "", "5", "0.00"},
      // P_11NettoZ comes before P_11, P_11VatZ stands in for a missing P_11Vat.
      {"Net from the order value", "4", "szt.", "2.5000", "10", "", "5", "0.5"},
  };
  ASSERT_EQ(p.pozycje.size(), std::size(expected));
  for (size_t i = 0; i < p.pozycje.size(); ++i) {
    const invoice::LineRecord& line = p.pozycje[i];
    const ExpectedLine& e = expected[i];
    SCOPED_TRACE(e.nazwa);
    EXPECT_EQ(line.lp, static_cast<int>(i) + 1);  // position, not NrWierszaFa
    EXPECT_EQ(line.nazwa, e.nazwa);
    EXPECT_EQ(line.ilosc, e.ilosc);
    EXPECT_EQ(line.jednostka, e.jednostka);
    EXPECT_EQ(line.cena_jedn, e.cena_jedn);
    EXPECT_EQ(line.wartosc_netto, e.wartosc_netto);
    EXPECT_EQ(line.wartosc_brutto, e.wartosc_brutto);
    EXPECT_EQ(line.stawka_vat, e.stawka_vat);
    EXPECT_EQ(line.kwota_vat, e.kwota_vat);
  }
  EXPECT_TRUE(p.pozycje[3].stan_przed);
  EXPECT_FALSE(p.pozycje[0].stan_przed);
  EXPECT_TRUE(p.ma_stan_przed);
  EXPECT_EQ(p.pozycje[6].p12_xii, "OSS");
  EXPECT_TRUE(p.uncovered.empty()) << p.uncovered.front().path;  // P_11 999 of line 7 is read
}

TEST(LineValues, MissingRateDefaultsToZeroAndNoLineFlagsStanPrzed) {
  const auto result = invoice::parse_xml_invoice(
      "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Fa>"
      "<FaWiersz><P_7>a</P_7><P_11>10</P_11><StanPrzed> 2 </StanPrzed></FaWiersz></Fa></Faktura>");
  ASSERT_TRUE(result.invoice);
  const invoice::LineRecord& line = result.invoice->pozycje.at(0);
  EXPECT_EQ(line.stawka_vat, "0");
  EXPECT_EQ(line.kwota_vat, "0.00");
  EXPECT_EQ(line.cena_jedn, "10.0000");
  EXPECT_FALSE(result.invoice->ma_stan_przed);
}

}  // namespace
