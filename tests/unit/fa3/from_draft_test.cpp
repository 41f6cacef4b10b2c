// The entry point over the draft store: a draft saved as the issue form saves it becomes a
// document the schema accepts; a missing draft, one without items and one the checks refuse
// give their messages, never a document.
#include <gtest/gtest.h>

#include "db/drafts.h"
#include "fa3/fa3_from_draft.h"
#include "fa3/fa3_schema.h"
#include "fa3_fixture.h"
#include "invoice/parsed_invoice.h"
#include "unit/db/db_fixture.h"

namespace {

using fa3_test::json;
using fa3_test::text_at;
using fa3_test::texts_at;

// Each test writes a draft through the db functions and passes the id to the generator, which
// reads the records back from the store. The tests therefore cover what saving does to the values
// as well as the building.
class FromDraft : public dbtest::StoreTest {
 protected:
  // The fields the issue form saves for a plain invoice (the payload holds the rest).
  json form_fields() {
    // Starts from the full record and takes away the keys a form does not send, so a field added
    // to base_draft reaches these tests too.
    json fields = fa3_test::base_draft();
    for (const char* key : {"id", "status", "created_at", "updated_at", "total_net_amount", "total_vat_amount",
                            "total_gross_amount"})
      fields.erase(key);
    return fields;
  }
  std::int64_t save(const json& fields, const std::vector<json>& items) {
    return db::save_draft_with_items({std::nullopt, fields, items, std::nullopt}).id;
  }
  static json form_item(const std::string& description, double quantity, double price, const json& extra = json::object()) {
    // No net, VAT or gross amount is given, so the amounts in the document have to be worked out
    // from quantity, price, discount and rate. Keys in extra replace the ones set here.
    json item = {{"description", description}, {"quantity", quantity}, {"unit_price_net", price},
                 {"vat_rate", 23}, {"unit", "szt"}};
    for (const auto& [key, value] : extra.items()) item[key] = value;
    return item;
  }
};

TEST_F(FromDraft, SavedDraftBecomesADocumentTheSchemaAccepts) {
  json fields = form_fields();
  fields["notes"] = "Dziękujemy.";
  fields["issue_place"] = "Warszawa";
  // The second charge has a reason but a blank amount. It must be left out of the document, which
  // the check of Obciazenia/Powod shows by finding just "Transport".
  fields["charges"] = json::array({{{"amount", "20.00"}, {"reason", "Transport"}}, {{"amount", ""}, {"reason", "pusty"}}});
  fields["charges_sum"] = "20.00";
  fields["deductions"] = json::array({{{"amount", "5.00"}, {"reason", "Rabat"}}});
  fields["deductions_sum"] = "5.00";
  fields["amount_settlement"] = "15.00";
  // One item for each of three tax treatments: taxed with a discount, outside the country and
  // exempt. Each must land in its own sum.
  const auto id = save(fields, {form_item("Usługa", 3, 10.0, {{"discount", 10}}),
                                form_item("Poza krajem", 1, 40.0, {{"vat_type", "np"}, {"vat_rate", 0}}),
                                form_item("Zwolniona", 1, 25.0, {{"vat_type", "zw"}, {"vat_rate", 0}})});

  const fa3::DraftDocument result = fa3::generate_fa3_from_draft_id(id);
  // ASSERT, because the document is dereferenced below; on failure the generator's message is
  // printed.
  ASSERT_TRUE(result.document) << result.error;
  EXPECT_EQ(result.error, "");
  const std::string& xml = *result.document;
  const auto check = fa3::validate_fa3_xml(xml, fa3_test::schema_path());
  EXPECT_TRUE(check.valid) << check.error << "\n" << xml;

  EXPECT_EQ(text_at(xml, "Fa/P_1M"), "Warszawa");
  EXPECT_EQ(texts_at(xml, "Fa/FaWiersz/P_12"), (std::vector<std::string>{"23", "np I", "zw"}));
  // 3 × 10.00 less 10 percent is 27.00, and 23 percent of that is the 6.21 expected in P_14_1.
  EXPECT_EQ(text_at(xml, "Fa/P_13_1"), "27.00");
  EXPECT_EQ(text_at(xml, "Fa/P_14_1"), "6.21");
  EXPECT_EQ(text_at(xml, "Fa/P_13_7"), "25.00");
  EXPECT_EQ(text_at(xml, "Fa/P_13_8"), "40.00");
  // 27.00 + 6.21 + 40.00 + 25.00 = 98.21. The settlement of 20.00 - 5.00 = 15.00 stays out of this
  // total and has its own element.
  EXPECT_EQ(text_at(xml, "Fa/P_15"), "98.21");
  EXPECT_EQ(texts_at(xml, "Fa/Rozliczenie/Obciazenia/Powod"), (std::vector<std::string>{"Transport"}));
  EXPECT_EQ(text_at(xml, "Fa/Rozliczenie/Odliczenia/Kwota"), "5.00");
  EXPECT_EQ(text_at(xml, "Fa/Rozliczenie/DoRozliczenia"), "15.00");
  EXPECT_EQ(text_at(xml, "Stopka/Informacje/StopkaFaktury"), "Dziękujemy.");

  // Reading the document back with the invoice parser shows that builder and parser agree on where
  // the buyer, the items and the gross total stand.
  const auto parsed = invoice::parse_xml_invoice(xml);
  ASSERT_TRUE(parsed.invoice);
  EXPECT_EQ(parsed.invoice->nabywca.nazwa, fields["buyer_name"]);
  EXPECT_EQ(parsed.invoice->pozycje.size(), 3u);
  EXPECT_EQ(parsed.invoice->sumy.brutto, "98.21");
}

TEST_F(FromDraft, MissingDraftAndDraftWithoutItemsAnswerWithTheirMessages) {
  EXPECT_EQ(fa3::generate_fa3_from_draft_id(4242).error, "Nie znaleziono faktury roboczej o ID: 4242");
  // Stores the draft record without item records, which save would write together with it.
  const auto id = db::create_draft_invoice(form_fields());
  const auto result = fa3::generate_fa3_from_draft_id(id);
  EXPECT_FALSE(result.document);
  EXPECT_EQ(result.error, "Faktura nie zawiera żadnych pozycji");
}

TEST_F(FromDraft, RefusedDraftGivesTheCheckMessageWithItsPrefix) {
  json fields = form_fields();
  // The weighted sum of nine nines is 405, and 405 mod 11 is 9, so a last digit of 0 fails where
  // the fixture's 9 passes.
  fields["buyer_nip"] = "9999999990";
  const auto id = save(fields, {form_item("Usługa", 1, 100.0)});
  const auto result = fa3::generate_fa3_from_draft_id(id);
  EXPECT_FALSE(result.document);
  EXPECT_EQ(result.error, "Błąd generowania XML: Nieprawidłowy NIP nabywcy: 9999999990 (błędna cyfra kontrolna)");
}

TEST_F(FromDraft, DatabaseFailureIsAnErrorTextNotAnException) {
  const auto id = save(form_fields(), {form_item("Usługa", 1, 100.0)});
  // Dropped after the save, so the failure falls in the generation and not in the set-up. Just the
  // prefix of the message is compared, since the rest comes from the database.
  exec("DROP TABLE invoice_items");
  const auto result = fa3::generate_fa3_from_draft_id(id);
  EXPECT_FALSE(result.document);
  EXPECT_EQ(result.error.rfind("Błąd generowania XML: ", 0), 0u) << result.error;
}

TEST(SettlementFromDraft, ChargesDeductionsSumsAndTheAmountToSettle) {
  // An empty list and a blank sum count as nothing to settle, and the result is null rather than
  // an empty object.
  EXPECT_TRUE(fa3::_settlement_from_draft({{"charges", json::array()}, {"charges_sum", ""}}).is_null());
  // A list entry that is not an object is skipped. A numeric 0 is kept as a sum, while a blank
  // text above was treated as absent, and the amount to settle is wrapped in an object under
  // "overpayment".
  const json settlement = fa3::_settlement_from_draft(
      {{"charges", {{{"amount", 10}, {"description", "Opłata"}}, "nie mapa"}}, {"deductions_sum", 0}, {"amount_settlement", "7"}});
  EXPECT_EQ(settlement, (json{{"charges", {{{"amount", 10}, {"description", "Opłata"}}}},
                              {"deductions_sum", 0},
                              {"overpayment", {{"amount", "7"}}}}));
}

}  // namespace
