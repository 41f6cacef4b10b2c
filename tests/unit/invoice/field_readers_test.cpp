// Single values by path and the five HTML fragments of the list tables.
#include <gtest/gtest.h>

#include <variant>

#include "invoice/invoice_xml_parser.h"
#include "invoice/selected_fields.h"
#include "invoice_fixtures.h"

namespace {

// A wrong alternative is recorded as a non-fatal failure and gives an empty record, so the
// caller's comparisons still run; calling std::get without the check would throw
// std::bad_variant_access.
invoice::SelectedFields fields_of(const std::string& xml) {
  auto result = invoice::xml_to_selected_fields_table(xml);
  EXPECT_TRUE(std::holds_alternative<invoice::SelectedFields>(result));
  return std::holds_alternative<invoice::SelectedFields>(result) ? std::get<invoice::SelectedFields>(result)
                                                                  : invoice::SelectedFields{};
}

// The fragment is pasted in as it stands, so a caller writes its own entities for special
// characters. The default namespace on the root covers the unprefixed children, which is why k:
// paths find them.
std::string with_fa(const std::string& fa) {
  return "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Fa>" + fa + "</Fa></Faktura>";
}

TEST(InvoiceXmlParser, ReadsTextsByPrefixedPathsOfTheFa3NamespaceOnly) {
  const invoice::InvoiceXmlParser parser(invoice_test::fixture_text("currency.xml"));
  EXPECT_EQ(parser.get_text("k:Fa/k:P_2"), "EUR/1<x>");
  EXPECT_EQ(parser.get_text("k:Fa/k:FaWiersz/k:P_7"), "Usługa <script>");  // the first match
  EXPECT_EQ(parser.get_text("k:Podmiot1/k:DaneIdentyfikacyjne/k:NIP"), "5260250274");
  EXPECT_FALSE(parser.get_text("k:Fa/k:P_99"));
  EXPECT_FALSE(parser.get_text("Fa/P_2"));    // no prefix: another namespace
  EXPECT_FALSE(parser.get_text("k:Fa/k:[")); // not an expression
  EXPECT_FALSE(parser.get_text("k:Fa/k:FaWiersz"));  // an element with no own text

  const invoice::InvoiceXmlParser spaced(with_fa("<P_2>  A 1 </P_2><P_1></P_1>"));
  EXPECT_EQ(spaced.get_text("k:Fa/k:P_2"), "  A 1 ");  // not trimmed
  EXPECT_FALSE(spaced.get_text("k:Fa/k:P_1"));        // empty
}

TEST(SelectedFields, PartiesAndGoodsAreEscapedAndLongListsGetATooltip) {
  const invoice::SelectedFields f = fields_of(invoice_test::fixture_text("currency.xml"));
  // Values are escaped one by one before they are joined: the <br> separators stay markup while
  // the < inside a value becomes &lt;.
  EXPECT_EQ(f.sprzedawca, "Seller &amp; Co &lt;b&gt;<br>NIP: 5260250274<br>EUR/1&lt;x&gt;");
  EXPECT_EQ(f.nabywca, "&quot;Buyer&quot; O&#x27;Brien<br>NIP: 1111111111<br>EUR/1&lt;x&gt;");
  // Three named lines (the fourth has no P_7): two shown, all three in the tooltip.
  EXPECT_EQ(f.nazwa_towaru,
            "<div style=\"display:inline-block;max-width:300px;\" title=\"Usługa &lt;script&gt;\nSecond\nThird\">"
            "<ul style=\"margin:0;padding-left:18px;\"><li>Usługa &lt;script&gt;</li><li>Second</li></ul>"
            "<span style=\"color:#007;cursor:help;text-decoration:underline dotted;\">(więcej...)</span></div>");
  EXPECT_EQ(f.termin_platnosci, "2026-02-10");
}

TEST(SelectedFields, AmountsThePolishWayLeaveTheConvertedVatOutAndKeepGrossTextWhenNotANumber) {
  // VAT 23 EUR plus a converted 98.50 PLN: the sum counts the 23 only, in the invoice's currency.
  EXPECT_EQ(fields_of(invoice_test::fixture_text("currency.xml")).wartosc,
            "Wartość netto: 110,50\u00a0EUR<br>Kwota VAT: 23,00\u00a0EUR<br>Wartość brutto: 133,50\u00a0EUR");
  // The first row has no P_15 and gets a gross of 0,00, not net plus VAT. The second mixes a
  // decimal comma and a decimal dot; both are read, and 1234,25 comes out grouped as 1 234,25 with
  // non-breaking spaces. In the third the text of P_15 is kept, escaped and without a currency.
  struct Case {
    const char* fa;
    const char* wartosc;
  } cases[] = {
      {"<P_14_1>5</P_14_1>", "Wartość netto: 0,00\u00a0zł<br>Kwota VAT: 5,00\u00a0zł<br>Wartość brutto: 0,00\u00a0zł"},
      {"<P_13_1>1234,25</P_13_1><P_15>1518.5</P_15>",
       "Wartość netto: 1\u00a0234,25\u00a0zł<br>Kwota VAT: 0,00\u00a0zł<br>Wartość brutto: 1\u00a0518,50\u00a0zł"},
      {"<P_15>&lt;b&gt;</P_15>", "Wartość netto: 0,00\u00a0zł<br>Kwota VAT: 0,00\u00a0zł<br>Wartość brutto: &lt;b&gt;"},
  };
  // The fragment is streamed so that a failure names its case.
  for (const Case& c : cases) EXPECT_EQ(fields_of(with_fa(c.fa)).wartosc, c.wartosc) << c.fa;
}

TEST(SelectedFields, UpToTwoGoodsAreAPlainList) {
  // An empty P_7 element still counts as a line and gives an empty list item, unlike the line
  // without P_7 in the currency fixture, which is left out.
  EXPECT_EQ(fields_of(with_fa("<FaWiersz><P_7>A&amp;B</P_7></FaWiersz><FaWiersz><P_7/></FaWiersz>")).nazwa_towaru,
            "<ul style=\"margin:0;padding-left:18px;\"><li>A&amp;B</li><li></li></ul>");
}

TEST(HtmlEscape, EscapesTheFiveSpecialCharacters) {
  // The one & of the input becomes a single &amp;, and the entities made for the other characters
  // must not be escaped a second time.
  EXPECT_EQ(invoice::html_escape("<a href=\"x\">'&'</a>"),
            "&lt;a href=&quot;x&quot;&gt;&#x27;&amp;&#x27;&lt;/a&gt;");
}

}  // namespace
