// VAT groups and totals, parties and their role labels, payment, and the optional sections.
#include <gtest/gtest.h>

#include "invoice_fixtures.h"

namespace {

using invoice::ParsedInvoice;

// Wraps the fragment in the smallest document these tests need, with no seller or buyer. The
// fragment goes in unescaped. A failed parse is recorded and gives an empty invoice, so a caller
// must check sizes and optionals before reaching into them.
ParsedInvoice parse_fa(const std::string& fa_children) {
  const auto result = invoice::parse_xml_invoice(
      "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Fa>" + fa_children + "</Fa></Faktura>");
  EXPECT_TRUE(result.invoice) << result.error;
  return result.invoice ? *result.invoice : ParsedInvoice{};
}

// Returns the first entry with exactly this path, or null. The pointer leads into the invoice's
// own list, so it is valid only while that invoice lives and its list is unchanged; pass a named
// variable, not a temporary.
const invoice::UncoveredEntry* find_uncovered(const ParsedInvoice& p, const std::string& path) {
  for (const auto& e : p.uncovered)
    if (e.path == path) return &e;
  return nullptr;
}

TEST(VatTotals, GroupsKeepStoredTextsAndTheConvertedVatStaysOutOfTheTotal) {
  const ParsedInvoice p = invoice_test::read_fixture("currency.xml");
  // Fatal, since the lines below index into the list.
  ASSERT_EQ(p.vat_stawki.size(), 3u);
  EXPECT_EQ(p.vat_stawki[0].stawka, "23%");
  EXPECT_EQ(p.vat_stawki[0].netto, "100");
  EXPECT_EQ(p.vat_stawki[0].vat, "23");
  // The converted amount has its own field beside the group's VAT, which is what lets the total
  // leave it out.
  EXPECT_EQ(p.vat_stawki[0].vat_odliczenie, "98.50");
  EXPECT_EQ(p.vat_stawki[1].stawka, "Zwolnione (ZW)");
  // A group keeps the text as stored, decimal comma included; only the totals are normalised.
  EXPECT_EQ(p.vat_stawki[1].netto, "10,5");
  EXPECT_EQ(p.vat_stawki[1].vat_odliczenie, "");
  EXPECT_EQ(p.vat_stawki[2].stawka, "Nie podlega (NP)");
  // 100 plus 10,5 gives 110.50, with the comma read as a decimal separator.
  EXPECT_EQ(p.sumy.netto, "110.50");  // "n/a" is skipped
  // Counting the converted 98.50 as well would give 121.50.
  EXPECT_EQ(p.sumy.vat, "23.00");
  EXPECT_EQ(p.sumy.brutto, "133.50");
  EXPECT_EQ(p.kod_waluty, "EUR");
}

TEST(VatTotals, FourPercentTaxiFlatRateIsLabelledFourPercent) {
  // The second group has no VAT amount at all and is still listed.
  const ParsedInvoice p = parse_fa("<P_13_4>1000</P_13_4><P_14_4>40</P_14_4><P_13_6_1>5</P_13_6_1><P_15>1045</P_15>");
  ASSERT_EQ(p.vat_stawki.size(), 2u);
  EXPECT_EQ(p.vat_stawki[0].stawka, "4%");
  EXPECT_EQ(p.vat_stawki[1].stawka, "0% (standard)");
}

TEST(VatTotals, GrossComesFromP15OrFromTheSumsWhenP15IsNotANumber) {
  // An absent P_15 and an unreadable one differ: the first gives 0.00, the second falls back to
  // 100 + 23 = 123.00. In the third row the gross is P_15 itself, with its spaces dropped and its
  // comma read as a decimal point. In the last the repeated P_13_1 counts as 2, not as 1 + 2 = 3.
  struct Case {
    const char* fa;
    const char* brutto;
  } cases[] = {
      {"<P_13_1>100</P_13_1><P_14_1>23</P_14_1>", "0.00"},  // P_15 absent
      {"<P_13_1>100</P_13_1><P_14_1>23</P_14_1><P_15>abc</P_15>", "123.00"},
      {"<P_13_2>0,1</P_13_2><P_13_3>0,2</P_13_3><P_15> 0,3 </P_15>", "0.30"},
      {"<P_13_1>1</P_13_1><P_13_1>2</P_13_1><P_15>x</P_15>", "2.00"},  // a later one replaces
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fa);
    EXPECT_EQ(parse_fa(c.fa).sumy.brutto, c.brutto);
  }
}

TEST(Header, InvoiceTypeStopsAtTheFirstTextAndTheSkippedOnesAreUncovered) {
  const ParsedInvoice p = invoice_test::read_fixture("parties_payment.xml");
  EXPECT_EQ(p.typ_faktury, "first");
  // The type is taken from one element only; the text passed over must remain visible in the
  // uncovered list, or it would be lost to the reader of the invoice.
  const auto* p3b = find_uncovered(p, "Faktura/Fa/P_3B");
  ASSERT_NE(p3b, nullptr);
  EXPECT_EQ(p3b->value, "second");
  // Without a label for the leaf its path stands in; compare the JST entry in the next test, which
  // has one.
  EXPECT_EQ(p3b->label, "Faktura/Fa/P_3B");
  EXPECT_EQ(p.kod_waluty, "PLN");
  EXPECT_EQ(p.data_wytworzenia_fa, "2026-01-01T10:00:00Z");
}

TEST(Parties, ReadsSellerBuyerAndThirdPartiesWithRoleLabels) {
  const ParsedInvoice p = invoice_test::read_fixture("parties_payment.xml");
  EXPECT_EQ(p.sprzedawca.nazwa, "Seller");
  EXPECT_EQ(p.sprzedawca.prefiks_podatnika, "PL");
  ASSERT_EQ(p.sprzedawca.kontakty.size(), 1u);  // the blank contact is dropped
  EXPECT_EQ(p.sprzedawca.kontakty[0].email, "s@example.com");
  EXPECT_EQ(p.nabywca.kod_ue, "DE");
  EXPECT_EQ(p.nabywca.nr_vat_ue, "123456789");
  EXPECT_EQ(p.nabywca.id_nabywcy, "B-1");
  EXPECT_EQ(p.nabywca.jst, "2");
  EXPECT_EQ(p.sprzedawca.id_nabywcy, "");

  // The third parties keep their document order, which the checks by index rely on.
  ASSERT_EQ(p.podmioty3.size(), 4u);
  EXPECT_EQ(p.podmioty3[0].rola, "Płatnik");            // RolaInna with an own description
  EXPECT_EQ(p.podmioty3[1].rola, "Odbiorca (magazyn)");  // code and description
  EXPECT_EQ(p.podmioty3[2].rola, "12");                  // unknown code: the code itself
  EXPECT_EQ(p.podmioty3[3].rola, "Dostawca");
  EXPECT_EQ(p.podmioty3[0].nip, "2222222222");
  EXPECT_EQ(p.podmioty3[1].udzial, "50");
  EXPECT_EQ(p.podmioty3[1].brak_id, "1");

  // A third party's JST is not part of its record: listed, with the buyer's label.
  const auto* jst = find_uncovered(p, "Faktura/Podmiot3/JST");
  ASSERT_NE(jst, nullptr);
  EXPECT_EQ(jst->label, "Nabywca: jednostka samorządu terytorialnego");
  // Whether a leaf counts as read depends on its path, not its tag: the same JST under the buyer
  // goes into the buyer's record and is not listed.
  EXPECT_EQ(find_uncovered(p, "Faktura/Podmiot2/JST"), nullptr);
  EXPECT_EQ(find_uncovered(p, "Faktura/Podmiot3/RolaInna"), nullptr);
}

TEST(Payment, TermsAccountsPartialPaymentsAndFormLabels) {
  const ParsedInvoice p = invoice_test::read_fixture("parties_payment.xml");
  const invoice::PaymentRecord& pay = p.platnosc;
  EXPECT_EQ(pay.zaplacono, "1");
  EXPECT_EQ(pay.znacznik_zc, "1");
  ASSERT_EQ(pay.zaplaty_czesciowe.size(), 1u);  // the one without an amount is dropped
  EXPECT_EQ(pay.zaplaty_czesciowe[0].kwota, "10");
  EXPECT_EQ(pay.zaplaty_czesciowe[0].forma, "Karta");

  ASSERT_EQ(pay.terminy.size(), 2u);
  // This term has no date, so its description takes the place of one.
  EXPECT_EQ(pay.terminy[0].termin, "14 dni od dostawy");  // the description stands in
  EXPECT_EQ(pay.terminy[0].opis, "rata");                 // and is not repeated
  EXPECT_EQ(pay.terminy[0].forma, "9");                   // unknown code unchanged
  EXPECT_EQ(pay.terminy[0].kwota, "5");
  EXPECT_EQ(pay.terminy[1].termin, "2026-02-01");
  // This term has a date, so its description stays in opis, joined to the other text with a bar.
  EXPECT_EQ(pay.terminy[1].opis, "druga | 30 dni");
  // The single-value field repeats the first term of the list.
  EXPECT_EQ(pay.termin, "14 dni od dostawy");
  EXPECT_EQ(pay.forma, "Inna forma platnosci");
  EXPECT_EQ(pay.opis, "karta podarunkowa");

  ASSERT_EQ(pay.rachunki.size(), 2u);
  EXPECT_EQ(pay.rachunki[0].nr, "PL61109010140000071219812874");
  EXPECT_EQ(pay.rachunki[0].nazwa_banku, "Bank");
  EXPECT_EQ(pay.rachunki[1].nr, "DE89370400440532013000");  // NrIBAN when NrRB is empty
  EXPECT_EQ(pay.rachunki[1].swift, "COBADEFFXXX");
  // The single account likewise repeats the first of the list, so the order of the accounts
  // matters.
  EXPECT_EQ(pay.rachunek, pay.rachunki[0].nr);
  EXPECT_EQ(pay.split_payment, "1");
  // NrIBAN supplied the second account's number and is listed all the same: an uncovered entry
  // does not prove that its value is missing from the record.
  ASSERT_NE(find_uncovered(p, "Faktura/Fa/Platnosc/RachunekBankowy/NrIBAN"), nullptr);
}

TEST(Payment, FormCodesBecomeLabelsAndNoPaymentSectionLeavesItEmpty) {
  EXPECT_EQ(parse_fa("<Platnosc><FormaPlatnosci>6</FormaPlatnosci></Platnosc>").platnosc.forma, "Przelew");
  EXPECT_EQ(parse_fa("<Platnosc><FormaPlatnosci>1</FormaPlatnosci></Platnosc>").platnosc.forma, "Gotówka");
  // Without a Platnosc section the record still exists, with empty texts and lists, so it can be
  // used without a null check.
  const ParsedInvoice none = parse_fa("<P_19A>1</P_19A>");
  EXPECT_EQ(none.platnosc.forma, "");
  EXPECT_TRUE(none.platnosc.terminy.empty());
  EXPECT_EQ(none.platnosc.mechanizm_podzielonej, "1");
}

TEST(Sections, CorrectionSettlementConditionsAttachmentAndFooter) {
  const ParsedInvoice p = invoice_test::read_fixture("sections.xml");
  // Optional sections are checked with ASSERT before being dereferenced, as reading an empty
  // optional is undefined.
  ASSERT_TRUE(p.korekta);
  EXPECT_EQ(p.korekta->przyczyna, "zwrot");
  ASSERT_EQ(p.korekta->dane.size(), 1u);
  EXPECT_EQ(p.korekta->dane[0].nr_faktury, "FV/9");
  EXPECT_EQ(p.korekta->dane[0].data_faktury, "2025-12-01");
  EXPECT_TRUE(p.korekta->dane[0].poza_ksef);

  ASSERT_TRUE(p.rozliczenie);
  ASSERT_EQ(p.rozliczenie->obciazenia.size(), 1u);
  EXPECT_EQ(p.rozliczenie->obciazenia[0].opis, "transport");
  ASSERT_EQ(p.rozliczenie->odliczenia.size(), 1u);
  EXPECT_EQ(p.rozliczenie->odliczenia[0].opis, "rabat");  // Opis when there is no Powod
  EXPECT_EQ(p.rozliczenie->do_zaplaty, "6");
  // Opis was used for the deduction, and the one under Obciazenia, which has a Powod to describe
  // it, is listed as uncovered.
  EXPECT_NE(find_uncovered(p, "Faktura/Fa/Rozliczenie/Obciazenia/Opis"), nullptr);

  EXPECT_FALSE(p.zamowienie);
  ASSERT_TRUE(p.warunki_transakcji);
  const invoice::ConditionsRecord& w = *p.warunki_transakcji;
  ASSERT_EQ(w.umowy.size(), 1u);
  EXPECT_EQ(w.umowy[0].nr, "U/1");
  EXPECT_EQ(w.nr_partii, std::vector<std::string>{"P1"});
  // A leaf of Transport becomes a pair of label and value. A nested one is labelled with the names
  // on its way down, joined by dashes. The comparison includes the order of the pairs.
  const invoice::TextPairs transport = {
      {"Rodzaj transportu", "3"},
      {"Przewoznik — DaneIdentyfikacyjne — Nazwa", "Kurier"},
      {"Przewoznik — AdresPrzewoznika — Adres", "ul. B 2"},
  };
  EXPECT_EQ(w.transport, transport);
  EXPECT_NE(find_uncovered(p, "Faktura/Fa/WarunkiTransakcji/Transport/OpisLadunku"), nullptr);

  ASSERT_EQ(p.zalacznik.size(), 1u);
  const invoice::AttachmentBlock& b = p.zalacznik[0];
  EXPECT_EQ(b.naglowek, "Odczyty");
  EXPECT_EQ(b.meta, (invoice::TextPairs{{"Licznik", "A-1"}}));
  ASSERT_EQ(b.tabele.size(), 1u);
  EXPECT_EQ(b.tabele[0].opis, "Zużycie");
  EXPECT_EQ(b.tabele[0].headers, (std::vector<std::string>{"Okres", "kWh"}));
  EXPECT_EQ(b.tabele[0].rows, (std::vector<std::vector<std::string>>{{"styczeń", "120"}, {"luty", "80"}}));
  // The empty first cell holds the place of the Okres column, so that 200, the sum of 120 and 80,
  // stays under kWh. Dropping empty cells would shift it.
  EXPECT_EQ(b.tabele[0].suma, (std::vector<std::string>{"", "200"}));
  EXPECT_NE(find_uncovered(p, "Faktura/Zalacznik/BlokDanych/ZTekst/Akapit"), nullptr);

  EXPECT_EQ(p.stopka_informacje, std::vector<std::string>{"Stopka 1"});
  ASSERT_EQ(p.rejestry.size(), 1u);
  EXPECT_EQ(p.rejestry[0].krs, "0000012345");
}

TEST(Sections, EmptyContainersGiveNoRecord) {
  // Each container is present but yields nothing: a deduction with a reason and no amount is
  // dropped, an order value of one space counts as empty, and an order reference has no children.
  // A section whose parts all fall away must give no record instead of an empty one.
  const ParsedInvoice p = parse_fa(
      "<Rozliczenie><Odliczenia><Powod>x</Powod></Odliczenia></Rozliczenie>"
      "<Zamowienie><WartoscZamowienia> </WartoscZamowienia></Zamowienie>"
      "<WarunkiTransakcji><Zamowienia/></WarunkiTransakcji>");
  EXPECT_FALSE(p.korekta);
  EXPECT_FALSE(p.rozliczenie);
  EXPECT_FALSE(p.zamowienie);
  EXPECT_FALSE(p.warunki_transakcji);
}

TEST(Sections, OrderRowsAreRead) {
  const ParsedInvoice p = parse_fa(
      "<Zamowienie><WartoscZamowienia>100</WartoscZamowienia><ZamowienieWiersz>"
      "<NrWierszaZam>1</NrWierszaZam><P_7Z>Towar</P_7Z><P_8BZ>2</P_8BZ><StanPrzedZ>1</StanPrzedZ>"
      "</ZamowienieWiersz></Zamowienie>");
  ASSERT_TRUE(p.zamowienie);
  EXPECT_EQ(p.zamowienie->wartosc, "100");
  ASSERT_EQ(p.zamowienie->wiersze.size(), 1u);
  EXPECT_EQ(p.zamowienie->wiersze[0].nazwa, "Towar");
  EXPECT_EQ(p.zamowienie->wiersze[0].ilosc, "2");
  EXPECT_TRUE(p.zamowienie->wiersze[0].stan_przed);
  // The row number NrWierszaZam is in the input but is not reported, just as NrWierszaFa is not
  // for invoice lines.
  EXPECT_TRUE(p.uncovered.empty());
}

}  // namespace
