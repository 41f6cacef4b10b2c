// The rules behind single rows: annotation rows, the KSeF sending date, the party block and
// the flattening of the technical annex.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstring>
#include <memory>

#include "pdf/invoice_sections.h"

namespace {

using namespace pdf::invoice_sections;
using Pairs = invoice::TextPairs;

TEST(AdnotacjeRows, CodesGiveTheirRowsCustomValuesAndNothingForTwoOrEmpty) {
  invoice::ParsedInvoice inv;
  EXPECT_TRUE(adnotacje_rows(inv).empty());

  inv.uwagi = " 1 ";
  inv.adnotacje_p17 = "2";
  inv.adnotacje_p18 = "3";
  inv.p19 = "1";
  inv.p19a = "art. 43";
  inv.p19c = "inna";
  inv.p23 = "1";
  inv.p22 = " 1";  // compared as stored: no row
  inv.p_marzy = "1";
  inv.p_marzy_2 = "1";
  inv.p_marzy_3_3 = "1";
  inv.fp = " 1 ";
  inv.tp = "1";
  Pairs expected = {{"Adnotacja P_16", "Metoda kasowa"},
                    {"Adnotacja P_18", "Wartosc niestandardowa: 3"},
                    {"Zwolnienie P_19", "Zwolnienie z VAT; Podstawa (ustawa): art. 43; Inna podstawa: inna"},
                    {"Adnotacja P_23", "Procedura uproszczona"},
                    {"Procedura marzy", "Procedura marzy, turystyka, antyki"},
                    {"Adnotacja FP", "Faktura do paragonu"},
                    {"Adnotacja TP", "Transakcja z podmiotem powiazanym"}};
  EXPECT_EQ(adnotacje_rows(inv), expected);
}

TEST(KsefSendDate, FirstEightDigitPieceWithPlausibleMonthAndDay) {
  struct Case {
    const char* number;
    const char* date;
  } cases[] = {
      {"9999999999-20260215-ABCDEF123456-7F", "2026-02-15"},
      {"9999999999-20250230-ABCDEF123456-7F", "2025-02-30"},  // digit ranges, not the calendar
      {"12345678-20250101", "2025-01-01"},                   // 1234-56-78 fails the month check
      {"9999999999-20251301-20250102", "2025-01-02"},
      {"9999999999-ABCDEF123456", ""},
      {"", ""},
      {"2025010", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ksef_send_date(c.number), c.date) << c.number;
}

TEST(PodmiotBlock, LinesInOrderEscapedAndDashWhenEmpty) {
  EXPECT_EQ(build_podmiot_block({}), "-");
  invoice::PartyRecord p;
  p.nazwa = "A & <B>";
  p.nip = "123";
  p.kod_ue = "DE";
  p.nr_vat_ue = "999";
  p.adres_l1 = "ul. Długa 1";
  p.kontakty = {{"a@b.pl", ""}, {"", "555"}, {"c@d.pl", "777"}};
  p.adres_koresp_l1 = "Skrytka 5";
  p.adres_koresp_l2 = "00-950 Warszawa";
  p.jst = " 1 ";
  p.gv = "2";
  EXPECT_EQ(build_podmiot_block(p),
            "<b>A &amp; &lt;B&gt;</b>\nNIP: 123\nVAT UE: DE999\nul. Długa 1\nEmail: a@b.pl\nTel: 555\n"
            "Email: c@d.pl | Tel: 777\nAdres koresp.: Skrytka 5, 00-950 Warszawa\nJednostka samorządu terytorialnego");
  p = {};
  p.nr_vat_ue = "999";
  p.brak_id = "1";
  EXPECT_EQ(build_podmiot_block(p), "NrVatUE: 999\nBrak identyfikatora podatkowego");
}

TEST(FlattenXml, AttributesThenTextThenChildrenDepthFirst) {
  const char* xml =
      "<Faktura xmlns='urn:x' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>"
      "<Naglowek><KodFormularza kodSystemowy='FA (3)' wersjaSchemy='1-0E' puste=''> FA </KodFormularza></Naglowek>"
      "<Fa xsi:type='t'><P_2>  </P_2><P_1>2025-01-01</P_1></Fa></Faktura>";
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(xml, static_cast<int>(std::strlen(xml)), nullptr, nullptr, XML_PARSE_NONET), xmlFreeDoc);
  ASSERT_TRUE(doc);
  Pairs expected = {{"Faktura/Naglowek/KodFormularza[@kodSystemowy]", "FA (3)"},
                    {"Faktura/Naglowek/KodFormularza[@wersjaSchemy]", "1-0E"},
                    {"Faktura/Naglowek/KodFormularza", "FA"},
                    {"Faktura/Fa[@xsi:type]", "t"},
                    {"Faktura/Fa/P_1", "2025-01-01"}};
  EXPECT_EQ(flatten_xml(xmlDocGetRootElement(doc.get())), expected);
  EXPECT_TRUE(flatten_xml(nullptr).empty());
}

}  // namespace
