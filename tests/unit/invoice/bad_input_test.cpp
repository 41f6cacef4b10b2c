// Text that is not a usable FA(3) document: errors for what does not parse, defaults for the
// rest, and never an entity expanded or a file loaded.
#include <gtest/gtest.h>

#include <thread>
#include <variant>

#include "invoice/invoice_xml_parser.h"
#include "invoice/xml_document.h"
#include "invoice/parsed_invoice.h"
#include "invoice/selected_fields.h"
#include "invoice_fixtures.h"

namespace {

// The result is well-formed, so a parser refuses it just for its depth. At 100000 levels it is
// 700,000 bytes long, 3 for each opening and 4 for each closing tag.
std::string deeply_nested(int depth) {
  std::string xml;
  for (int i = 0; i < depth; ++i) xml += "<a>";
  for (int i = 0; i < depth; ++i) xml += "</a>";
  return xml;
}

// The first four texts break XML syntax: empty, plain text, an unclosed root and mismatched tags.
// The last four are well-formed and must be refused for what they ask of the parser: nested
// entities, an external entity, an external DTD and extreme depth.
const std::string NOT_READABLE[] = {
    "",
    "not xml at all",
    "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Fa><P_2>1</P_2></Fa>",
    "<a></b>",
    "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"xx\"><!ENTITY y \"&x;&x;&x;&x;&x;&x;\">]>"
    "<a>&y;&y;&y;&y;</a>",
    "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY s SYSTEM \"file:///etc/passwd\">]><a>&s;</a>",
    "<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/x.dtd\"><a/>",
    deeply_nested(100000),
};

TEST(BadInput, TextThatDoesNotParseGivesTheErrorEverywhere) {
  for (const std::string& text : NOT_READABLE) {
    // Cut to 80 characters, or the deeply nested text would flood the output of a failed check.
    SCOPED_TRACE(text.substr(0, 80));
    const invoice::InvoiceParseResult result = invoice::parse_xml_invoice(text);
    EXPECT_FALSE(result.invoice);
    EXPECT_EQ(result.error.rfind("Błąd parsowania XML: ", 0), 0u) << result.error;
    // Something must follow the prefix, so each text has to come with a reason of its own.
    EXPECT_GT(result.error.size(), std::string("Błąd parsowania XML: ").size());

    const invoice::InvoiceXmlParser parser(text);
    // The constructor does not throw on such text: the parser is left without a root, and lookups
    // answer with no value.
    EXPECT_EQ(parser.root(), nullptr);
    EXPECT_FALSE(parser.get_text("k:Fa/k:P_2"));

    const auto fields = invoice::xml_to_selected_fields_table(text);
    // The variant holds either the fields or, on failure, a ready HTML message. ASSERT guards
    // std::get, which would throw if the other type were held.
    ASSERT_TRUE(std::holds_alternative<std::string>(fields));
    EXPECT_EQ(std::get<std::string>(fields), "<span style=\"color:#c00\">Błąd parsowania XML</span>");
  }
}

// Each thread reuses one parser context: a fault must not carry over into the next document
// of that thread, and a document after a fault reads as it does on a thread of its own.
TEST(BadInput, AFaultLeavesTheNextParseOnTheSameThreadUntouched) {
  const std::string good = "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Fa><P_2>FV/7</P_2></Fa></Faktura>";
  std::vector<std::string> fresh_errors;
  // Runs the texts in a row on a new thread, whose context has seen no other document, to get the
  // errors to compare with. The join comes before the vector is read below.
  std::thread([&] {
    for (const std::string& text : NOT_READABLE) fresh_errors.push_back(invoice::parse_xml_safely(text).error);
  }).join();
  for (size_t i = 0; i < std::size(NOT_READABLE); ++i) {
    SCOPED_TRACE(NOT_READABLE[i].substr(0, 80));
    EXPECT_EQ(invoice::parse_xml_safely(NOT_READABLE[i]).error, fresh_errors[i]);
    // A good document follows each refused one, so the loop checks both directions: errors don't
    // depend on what was parsed before, and good text still reads correctly.
    const invoice::InvoiceXmlParser parser(good);
    EXPECT_EQ(parser.get_text("k:Fa/k:P_2"), "FV/7");
  }
}

TEST(BadInput, OlderNamespaceGivesDefaultsAndListsEveryLeafAsUncovered) {
  // The fixture does hold a number, a currency and amounts, but in another namespace, so none of
  // them reaches its field. The values stay at their defaults, PLN and 0.00 among them, and the
  // content shows up as uncovered instead.
  const invoice::ParsedInvoice p = invoice_test::read_fixture("older_namespace.xml");
  EXPECT_EQ(p.numer, "");
  EXPECT_EQ(p.kod_waluty, "PLN");
  EXPECT_EQ(p.sprzedawca.nip, "");
  EXPECT_TRUE(p.pozycje.empty());
  EXPECT_TRUE(p.vat_stawki.empty());
  EXPECT_EQ(p.sumy.netto, "0.00");
  EXPECT_EQ(p.sumy.vat, "0.00");
  EXPECT_EQ(p.sumy.brutto, "0.00");
  std::vector<std::string> paths;
  for (const auto& e : p.uncovered) {
    paths.push_back(e.path);
    // The label falls back to the path for these elements.
    EXPECT_EQ(e.label, e.path);
  }
  const std::vector<std::string> expected = {
      "Faktura/Podmiot1/DaneIdentyfikacyjne/NIP", "Faktura/Podmiot1/DaneIdentyfikacyjne/Nazwa",
      "Faktura/Fa/KodWaluty", "Faktura/Fa/P_2", "Faktura/Fa/P_13_1", "Faktura/Fa/P_14_1",
      "Faktura/Fa/P_15", "Faktura/Fa/FaWiersz/P_7"};
  // Compares order as well as content: the leaves come in document order, which the index 3 used
  // below for P_2 depends on.
  EXPECT_EQ(paths, expected);
  EXPECT_EQ(p.uncovered[3].tag, "P_2");
  EXPECT_EQ(p.uncovered[3].value, "OLD/1");
}

TEST(BadInput, MissingSectionsGiveEmptyValues) {
  // The root alone, empty sections, and a foreign root without a namespace. All three parse, so
  // the result is an invoice with defaults and not an error.
  for (const char* text : {"<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"/>",
                           "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Podmiot1/><Fa/></Faktura>",
                           "<x/>"}) {
    SCOPED_TRACE(text);
    const auto result = invoice::parse_xml_invoice(text);
    ASSERT_TRUE(result.invoice) << result.error;
    const invoice::ParsedInvoice& p = *result.invoice;
    EXPECT_EQ(p.numer, "");
    EXPECT_EQ(p.sumy.brutto, "0.00");
    EXPECT_TRUE(p.pozycje.empty());
    EXPECT_TRUE(p.podmioty3.empty());
    EXPECT_FALSE(p.korekta);
    // Elements without text are not listed as uncovered, not even the unknown root x; the
    // older-namespace fixture lists leaves that hold values.
    EXPECT_TRUE(p.uncovered.empty());
    EXPECT_NE(p.xml_root, nullptr);

    const auto fields = invoice::xml_to_selected_fields_table(text);
    ASSERT_TRUE(std::holds_alternative<invoice::SelectedFields>(fields));
    const auto& f = std::get<invoice::SelectedFields>(fields);
    // The line breaks and the NIP label stay in place when both name and number are empty.
    EXPECT_EQ(f.sprzedawca, "<br>NIP: <br>");
    // Missing sums are shown as zero, with a decimal comma and a no-break space before the
    // currency; an ordinary space in the expected text would not match.
    EXPECT_EQ(f.wartosc, "Wartość netto: 0,00\u00a0zł<br>Kwota VAT: 0,00\u00a0zł<br>Wartość brutto: 0,00\u00a0zł");
    EXPECT_EQ(f.termin_platnosci, "");
  }
}

}  // namespace

// The amounts fragment is HTML; a currency code written as markup must stay text, and the
// upper-casing of codes must not turn it into a working tag.
TEST(BadInput, CurrencyCodeInTheAmountsFragmentIsEscaped) {
  invoice::FaAmounts amounts;
  amounts.net = {"100.00"};
  amounts.vat = {"23.00"};
  amounts.gross = "123.00";
  amounts.currency = "<img src=x onerror=alert(1)>";
  const std::string html = invoice::amounts_fragment(amounts);
  // Searches for the upper-case form, because the code is upper-cased on its way into the
  // fragment; a search for the lower-case tag would pass even without escaping.
  EXPECT_EQ(html.find("<IMG"), std::string::npos) << html;
  EXPECT_NE(html.find("&lt;IMG"), std::string::npos) << html;
  amounts.currency = "EUR";
  // The literal is split before EUR because E is a hex digit and would otherwise be read as part
  // of the \xA0 escape.
  EXPECT_NE(invoice::amounts_fragment(amounts).find("123,00\xC2\xA0" "EUR"), std::string::npos);
}
