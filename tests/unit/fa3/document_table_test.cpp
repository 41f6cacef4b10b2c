// Every draft of the table becomes a document that the FA(3) schema accepts, states exactly the
// expected summaries and total, and reads back through the program's own invoice reader to the
// same parties, rows and sums.
#include <gtest/gtest.h>

#include "core/decimal.h"
#include "draft_table.h"
#include "fa3/fa3_format.h"
#include "fa3/fa3_schema.h"
#include "fa3/fa3_text.h"
#include "invoice/parsed_invoice.h"
#include "invoice/xml_document.h"

namespace {

using fa3_test::DraftCase;
using fa3_test::json;

class DocumentTable : public ::testing::TestWithParam<DraftCase> {};

// Every P_13_x and P_14_x element of Fa, and P_15.
std::map<std::string, std::string> stated_sums(const std::string& xml) {
  std::map<std::string, std::string> out;
  auto parsed = invoice::parse_xml_safely(xml);
  // The nodes walked below belong to parsed.doc, so parsed has to stay alive until the loop has
  // copied the texts out.
  const xmlNode* fa = invoice::find_first(xmlDocGetRootElement(parsed.doc.get()), "Fa");
  for (const xmlNode* child : invoice::element_children(fa)) {
    const std::string name(invoice::local_name(child));
    // Prefix matching also takes in P_14_1W and its like, while P_15 is compared whole so that a
    // longer name starting with P_15 stays out. If a name occurred twice, the later text would
    // win.
    if (name.rfind("P_13_", 0) == 0 || name.rfind("P_14_", 0) == 0 || name == "P_15") out[name] = invoice::own_text(child);
  }
  return out;
}

// Keys ending in W repeat the tax in złoty and would count it twice: in foreign_currency_with_rate
// P_14_ gives 28.75 + 8.00 = 36.75, without 124.24 and 34.57. The parse result is dereferenced
// unchecked, so table values must be plain decimals.
std::string sum_of(const std::map<std::string, std::string>& sums, const std::string& prefix) {
  core::Decimal total;
  for (const auto& [name, value] : sums) {
    if (name.rfind(prefix, 0) == 0 && name.back() != 'W') total = total + *core::Decimal::parse(value);
  }
  return total.to_fixed(2);
}

TEST_P(DocumentTable, ValidatesAgainstTheSchemaWithTheExpectedSums) {
  const DraftCase& c = GetParam();
  const std::string xml = fa3_test::build(c.draft, c.items);
  ASSERT_FALSE(xml.empty());
  const auto check = fa3::validate_fa3_xml(xml, fa3_test::schema_path());
  EXPECT_TRUE(check.valid) << check.error << "\n" << xml;
  // Whole maps are compared, so a summary the case does not list fails the test just as a missing
  // or wrong one does.
  EXPECT_EQ(stated_sums(xml), c.sums) << xml;
}

TEST_P(DocumentTable, ReadsBackToTheSamePartiesRowsAndSums) {
  const DraftCase& c = GetParam();
  const std::string xml = fa3_test::build(c.draft, c.items);
  const auto result = invoice::parse_xml_invoice(xml);
  ASSERT_TRUE(result.invoice) << result.error;
  const invoice::ParsedInvoice& p = *result.invoice;

  EXPECT_EQ(p.numer, c.draft["invoice_number"]);
  EXPECT_EQ(p.data_wystawienia, c.draft["issue_date"]);
  // One case stores its currency as "eur", while the document carries the code in capitals.
  EXPECT_EQ(p.kod_waluty, fa3::upper_ascii(c.draft["currency"].get<std::string>()));
  EXPECT_EQ(p.sprzedawca.nip, c.draft["nip_seller"]);
  EXPECT_EQ(p.sprzedawca.nazwa, c.draft["seller_name"]);
  EXPECT_EQ(p.sprzedawca.adres_l1, c.draft["seller_address_line1"]);
  EXPECT_EQ(p.nabywca.nip, c.draft["buyer_nip"]);
  EXPECT_EQ(p.nabywca.nazwa, c.draft["buyer_name"]);
  EXPECT_EQ(p.nabywca.adres_l1, c.draft["buyer_address_line1"]);
  EXPECT_EQ(p.nabywca.nr_klienta, "");
  if (c.draft.contains("third_name")) {
    ASSERT_EQ(p.podmioty3.size(), 1u);
    EXPECT_EQ(p.podmioty3[0].nazwa, c.draft["third_name"]);
    EXPECT_EQ(p.podmioty3[0].nip, c.draft.value("third_nip", ""));
  } else {
    EXPECT_TRUE(p.podmioty3.empty());
  }

  // This has to stop the test on a mismatch, because the loop indexes p.pozycje by the position of
  // the draft's item.
  ASSERT_EQ(p.pozycje.size(), c.items.size());
  for (size_t i = 0; i < c.items.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    const json& item = c.items[i];
    EXPECT_EQ(p.pozycje[i].nazwa, item["description"]);
    EXPECT_EQ(p.pozycje[i].ilosc, fa3::_format_quantity(item["quantity"]));
    EXPECT_EQ(p.pozycje[i].jednostka, item["unit"]);
    EXPECT_EQ(p.pozycje[i].stan_przed, fa3::_is_stan_przed(item));
    // The row's net is its quantity times its price less the discount, to the grosz.
    const auto net = *fa3::decimal_of(item["quantity"]) * *fa3::decimal_of(item["unit_price_net"]) *
                     (*core::Decimal::parse("1") - *fa3::decimal_of(item["discount"]) * *core::Decimal::parse("0.01"));
    // Decimal arithmetic keeps halves exact: 10.95 less 10 % is 9.855 and is expected as 9.86,
    // where a double would hold slightly less and round down.
    EXPECT_EQ(p.pozycje[i].wartosc_netto, fa3::format_amount(net));
  }

  EXPECT_EQ(p.sumy.netto, sum_of(c.sums, "P_13_"));
  EXPECT_EQ(p.sumy.vat, sum_of(c.sums, "P_14_"));
  // at() throws when the key is absent, so each case must list P_15.
  EXPECT_EQ(p.sumy.brutto, c.sums.at("P_15"));
  EXPECT_EQ(p.korekta.has_value(), c.draft["invoice_type"] == "Kor");
}

// The case name becomes part of the test name, so GoogleTest needs it unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Drafts, DocumentTable, ::testing::ValuesIn(fa3_test::draft_table()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
