// The cut of every value read from an invoice at the longest text the FA(3) schema allows for
// its element, and the table of those lengths against the schema itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "invoice/parsed_invoice.h"
#include "invoice/text_limits.h"
#include "support/test_paths.h"

namespace {

TEST(TextLimits, KnownElementsAndADefaultForTheRest) {
  EXPECT_EQ(invoice::fa3_text_limit("P_7"), 512u);
  EXPECT_EQ(invoice::fa3_text_limit("Nazwa"), 512u);
  EXPECT_EQ(invoice::fa3_text_limit("P_2"), 256u);
  EXPECT_EQ(invoice::fa3_text_limit("NIP"), 10u);
  EXPECT_EQ(invoice::fa3_text_limit("P_1"), 10u);
  EXPECT_EQ(invoice::fa3_text_limit("NrRB"), 34u);
  EXPECT_EQ(invoice::fa3_text_limit("StopkaFaktury"), 3500u);
  EXPECT_EQ(invoice::fa3_text_limit("NieMaTakiegoPola"), 3500u);
}

TEST(TextLimits, CutCountsCharactersOfTheValueAndAddsAnEllipsis) {
  struct Case {
    std::string text;
    size_t limit;
    std::string cut;
  };
  const Case cases[] = {
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abcdef…"},
      {"żółćźąę", 4, "żółć…"},                        // characters, not bytes
      {"\n\t\t   100.00\n\t  ", 6, "\n\t\t   100.00\n\t  "},  // the white space around a value is not counted
      {"a    b", 3, "a    b"},                         // a run of white space counts once
      {"a b c d", 3, "a b…"},
      {"", 3, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(invoice::cut_text(c.text, c.limit), c.cut) << c.text;
}

TEST(TextLimits, TheReaderGivesValuesCutAtTheirElementsLimit) {
  const std::string xml = "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Podmiot1><DaneIdentyfikacyjne>"
                          "<NIP>52600011119999</NIP><Nazwa>" + std::string(600, 'N') + "</Nazwa></DaneIdentyfikacyjne>"
                          "</Podmiot1><Fa><P_2>" + std::string(300, '2') + "</P_2><FaWiersz><P_7>" +
                          std::string(100000, 'W') + "</P_7><P_11>\n      100.00\n    </P_11></FaWiersz></Fa></Faktura>";
  auto parsed = invoice::parse_xml_invoice(xml);
  ASSERT_TRUE(parsed.invoice) << parsed.error;
  EXPECT_EQ(parsed.invoice->sprzedawca.nip, "5260001111…");
  EXPECT_EQ(parsed.invoice->sprzedawca.nazwa, std::string(512, 'N') + "…");
  EXPECT_EQ(parsed.invoice->numer, std::string(256, '2') + "…");
  ASSERT_EQ(parsed.invoice->pozycje.size(), 1u);
  EXPECT_EQ(parsed.invoice->pozycje[0].nazwa, std::string(512, 'W') + "…");
  EXPECT_EQ(parsed.invoice->pozycje[0].wartosc_netto, "100.00");
}

// The table in the code is the one the generator makes from the schema set beside the project.
TEST(TextLimits, TableMatchesTheSchema) {
  const auto schemas = testsupport::shared_dir() / "schemas";
  if (!std::filesystem::exists(schemas / "schemat_fa3.xsd")) GTEST_SKIP() << "no schema set beside the project";
  const auto source = testsupport::source_dir();
  const std::string command = "/usr/bin/python3 '" + (source / "scripts" / "fa3_text_limits.py").string() +
                              "' --check '" + (source / "src" / "invoice" / "text_limits_table.inc").string() +
                              "' '" + schemas.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
