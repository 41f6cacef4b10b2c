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

namespace {

// The line records of an invoice with these FaWiersz bodies, as the reader gives them.
std::vector<invoice::LineRecord> read_lines(const std::vector<std::string>& bodies) {
  std::string xml = "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Fa>";
  for (const std::string& b : bodies) xml += "<FaWiersz>" + b + "</FaWiersz>";
  auto parsed = invoice::parse_xml_invoice(xml + "</Fa></Faktura>");
  return parsed.invoice ? parsed.invoice->pozycje : std::vector<invoice::LineRecord>{};
}

}  // namespace

TEST(LineItemCells, StatedPricesAndRatesAndBlanksForWhatTheLineDoesNotGive) {
  struct Case {
    const char* body;
    std::vector<std::string> amounts;  // unit price, net, rate, VAT
  };
  const Case cases[] = {
      // the stated unit price, not net / quantity; the discount shows beside it in the name cell
      {"<P_7>A</P_7><P_8B>3</P_8B><P_9A>4</P_9A><P_10>2.00</P_10><P_11>10</P_11><P_12>23</P_12>",
       {"4.00", "10.00", "23", "2.30"}},
      {"<P_7>Paliwo</P_7><P_8B>10</P_8B><P_9A>5,1234</P_9A><P_11>51.23</P_11><P_11Vat>11.78</P_11Vat><P_12>23</P_12>",
       {"5.1234", "51.23", "23", "11.78"}},
      // a gross invoice: its gross unit price, the net derived from the gross value and the rate
      {"<P_7>B</P_7><P_8B>2</P_8B><P_9B>61.50</P_9B><P_11A>123,00</P_11A><P_12>23</P_12>",
       {"61.50", "100.00", "23", "23.00"}},
      // a margin invoice states only the gross value: no net, no rate, no VAT
      {"<P_7>Samochód</P_7><P_8B>1</P_8B><P_9B>15000</P_9B><P_11A>15000</P_11A>", {"15000.00", "", "", ""}},
      // exempt and out-of-scope rates print as stated, with no VAT amount made up
      {"<P_7>C</P_7><P_8B>1</P_8B><P_11>100</P_11><P_12>zw</P_12>", {"100.00", "100.00", "zw", ""}},
      {"<P_7>D</P_7><P_8B>2</P_8B><P_11>50</P_11><P_12>np I</P_12>", {"25.00", "50.00", "np I", ""}},
      {"<P_7>E</P_7><P_11>80</P_11><P_11Vat>0</P_11Vat><P_12>oo</P_12>", {"80.00", "80.00", "oo", "0.00"}},
      // no price, no quantity worth dividing by
      {"<P_7>F</P_7><P_8B>0</P_8B><P_11>0</P_11><P_12>8</P_12>", {"", "0.00", "8", "0.00"}},
  };
  for (const Case& c : cases) {
    auto lines = read_lines({c.body});
    ASSERT_EQ(lines.size(), 1u) << c.body;
    auto cells = line_item_cells(lines[0]);
    ASSERT_EQ(cells.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(cells.begin() + 4, cells.end()), c.amounts) << c.body;
  }
}
