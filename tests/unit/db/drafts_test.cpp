// The draft store's records: the payload laid over the row, encrypted columns, updates that
// clear what the user cleared, items and their totals, the list and deleting.
#include "db/drafts.h"

#include <gtest/gtest.h>

#include "db/db_crypto.h"
#include "db/draft_rows.h"
#include "db/invoice_templates.h"
#include "db/numbering.h"
#include "draft_fixture.h"

namespace {

using dbtest::draft_fields;
using dbtest::draft_item;
using nlohmann::json;

class Drafts : public dbtest::DraftTest {};

TEST_F(Drafts, RecordLaysTheNonBlankPayloadOverTheRowWithColumnTypes) {
  json fields = draft_fields("FV/2026/0001");
  fields["issue_place"] = "Kraków";
  fields["seller_email"] = "biuro@example.pl";
  // Blanks alone count as no value: the field is left out and later reads as null, unlike the
  // empty array below, which is kept.
  fields["payment_method"] = "   ";
  // A number and a nested array, to show that values kept in the payload come back with their JSON
  // types and not as text.
  fields["exchange_rate"] = 4.25;
  fields["charges"] = json::array({{{"amount", "10.00"}, {"reason", "Transport"}}});
  fields["empty_list"] = json::array();
  const std::int64_t id = db::create_draft_invoice(fields);

  EXPECT_EQ(raw("SELECT issue_place FROM invoices_draft"), "<null>") << "a schema field lives in the payload only";
  for (const char* column : {"seller_name", "seller_address_line1", "buyer_name", "seller_email", "payload_json"})
    EXPECT_TRUE(raw(std::string("SELECT ") + column + " FROM invoices_draft").starts_with("ENC:")) << column;
  // In SQL a NULL operand makes the whole || result NULL, so getting "||9876543210" proves that
  // bank_account and notes hold empty text and not NULL. The NIP went in as " 9876543210 ".
  EXPECT_EQ(raw("SELECT bank_account || '|' || notes || '|' || buyer_nip FROM invoices_draft"), "||9876543210")
      << "absent further columns are empty text, the buyer NIP trimmed";

  const auto draft = db::get_draft_invoice_by_id(id);
  ASSERT_TRUE(draft);
  EXPECT_EQ((*draft)["id"], id);
  // JSON types follow the columns: ids come back as integers and amounts as floating point, even
  // when the amount is zero.
  EXPECT_TRUE((*draft)["id"].is_number_integer());
  EXPECT_TRUE((*draft)["total_net_amount"].is_number_float());
  EXPECT_EQ((*draft)["seller_name"], "Sprzedawca Zażółć sp. z o.o.");
  EXPECT_EQ((*draft)["issue_place"], "Kraków");
  EXPECT_EQ((*draft)["seller_address_country"], "PL") << "a column default shows where the payload has nothing";
  EXPECT_EQ((*draft)["p_16_cash_method"], "2");
  EXPECT_TRUE((*draft)["payment_method"].is_null()) << "a blank further field is not written";
  EXPECT_EQ((*draft)["exchange_rate"], 4.25);
  EXPECT_EQ((*draft)["charges"][0]["reason"], "Transport");
  EXPECT_EQ((*draft)["empty_list"], json::array()) << "an empty array is not blank";
  EXPECT_EQ((*draft)["status"], "draft");
  EXPECT_TRUE((*draft)["ksef_sent_xml"].is_null());
  // The payload is taken apart into the record and must not appear in it as a field of its own.
  EXPECT_FALSE(draft->contains("payload_json"));
}

TEST_F(Drafts, UnreadablePayloadReadsAsTheRowAlone) {
  const std::int64_t id = db::create_draft_invoice(draft_fields("FV/2026/0001"));
  // Three ways to be unreadable: a token that cannot be decrypted, text that is not JSON, and
  // valid JSON that is an array instead of an object. issue_place is put into its normally NULL
  // column, so its value can only have come from the row.
  for (const char* stored : {"ENC:not-a-token", "{not json", "[1, 2]"}) {
    exec(std::string("UPDATE invoices_draft SET payload_json = '") + stored + "', issue_place = 'Gdańsk'");
    const auto draft = db::get_draft_invoice_by_id(id);
    ASSERT_TRUE(draft) << stored;
    EXPECT_EQ((*draft)["seller_name"], "Sprzedawca Zażółć sp. z o.o.") << stored;
    EXPECT_EQ((*draft)["issue_place"], "Gdańsk") << stored;
  }
  // An id without a row gives an empty optional or an empty list, not an exception.
  EXPECT_FALSE(db::get_draft_invoice_by_id(id + 100));
  EXPECT_FALSE(db::get_draft_ksef_state(id + 100));
  EXPECT_TRUE(db::get_draft_items(id + 100).empty());
}

TEST_F(Drafts, MissingNumberIsGeneratedAndTakenNumbersAreRefused) {
  json fields = draft_fields("");
  // Asking for a number only proposes it. The draft created next receives the same one, so the
  // call did not use it up.
  const std::string expected = db::generate_invoice_number();
  const auto first = db::get_draft_invoice_by_id(db::create_draft_invoice(fields));
  EXPECT_EQ((*first)["invoice_number"], expected);
  // A missing key is treated like the empty text above; as number 1 is now taken, this draft gets
  // number 2.
  fields.erase("invoice_number");
  const auto second = db::get_draft_invoice_by_id(db::create_draft_invoice(fields));
  EXPECT_EQ((*second)["invoice_number"], db::format_invoice_number(db::invoice_number_prefix(), 2));

  try {
    db::create_draft_invoice(draft_fields(expected));
    FAIL() << "a second row with a taken number";
  } catch (const db::DuplicateInvoiceNumberError& e) {
    EXPECT_EQ(std::string(e.what()), "Faktura o numerze \"" + expected +
                                         "\" juz istnieje. Zmien numer faktury (albo edytuj istniejacy szkic).");
  }
  // The check also covers updates: the second draft may not take over the first one's number, and
  // the count below shows that no extra row came of either attempt.
  EXPECT_THROW(db::update_draft_invoice((*second)["id"].get<std::int64_t>(), {{"invoice_number", expected}}),
               db::DuplicateInvoiceNumberError);
  EXPECT_EQ(count("invoices_draft"), 2);

  json incomplete = draft_fields("FV/2026/0099");
  // seller_name is required, and a payload that is not an object is refused as a whole; both end
  // in DbError.
  incomplete.erase("seller_name");
  EXPECT_THROW(db::create_draft_invoice(incomplete), db::DbError);
  EXPECT_THROW(db::create_draft_invoice(json::array()), db::DbError);
}

TEST_F(Drafts, UpdatesWriteThePayloadSoClearedValuesStayCleared) {
  json fields = draft_fields("FV/2026/0001");
  fields["notes"] = "Stara stopka";
  fields["bank_account"] = "PL61109010140000071219812874";
  fields["issue_place"] = "Kraków";
  const std::int64_t id = db::create_draft_invoice(fields);

  // notes is kept both in its column and in the payload, and reading lays the payload over the
  // row. An update of the column alone would therefore go on showing "Stara stopka".
  EXPECT_TRUE(db::update_draft_invoice(id, {{"notes", "Nowa stopka"}}));
  EXPECT_EQ((*db::get_draft_invoice_by_id(id))["notes"], "Nowa stopka") << "the payload no longer wins with old text";

  // Empty text and null both clear a field by removing it from the payload. What is read
  // afterwards comes from the row: empty text for bank_account, NULL for issue_place.
  EXPECT_TRUE(db::update_draft_invoice(id, {{"bank_account", ""}, {"issue_place", nullptr}}));
  const auto cleared = db::get_draft_invoice_by_id(id);
  EXPECT_EQ((*cleared)["bank_account"], "") << "a cleared bank account does not come back";
  EXPECT_TRUE((*cleared)["issue_place"].is_null());

  // Sends two keys the payload must not hold along with an ordinary one. Inside the payload they
  // would be laid over the row and hide later changes of the KSeF state.
  EXPECT_TRUE(db::update_draft_invoice(id, {{"payment_method", "przelew"}, {"ksef_number", "X"}, {"status", "draft"}}));
  const auto updated = db::get_draft_invoice_by_id(id);
  EXPECT_EQ((*updated)["payment_method"], "przelew");
  EXPECT_EQ((*updated)["notes"], "Nowa stopka");
  // Looks into the stored payload itself, because the merged record cannot tell whether a value
  // came from the payload or from a column.
  const json payload = json::parse(db::decrypt_value(raw("SELECT payload_json FROM invoices_draft")));
  EXPECT_FALSE(payload.contains("ksef_number")) << "KSeF columns and the status stay out of the payload";
  EXPECT_FALSE(payload.contains("status"));
  EXPECT_FALSE(payload.contains("bank_account"));
  EXPECT_TRUE(raw("SELECT notes FROM invoices_draft").starts_with("ENC:"));

  // False means there was nothing to write. True does not prove that a row was changed: the next
  // call gets it for an unknown id, and the count shows that no row was added.
  EXPECT_FALSE(db::update_draft_invoice(id, json::object()));
  EXPECT_TRUE(db::update_draft_invoice(id + 100, {{"notes", "x"}})) << "an id without a row changes nothing";
  EXPECT_EQ(count("invoices_draft"), 1);
}

TEST_F(Drafts, ItemAmountsAreComputedUnrounded) {
  const std::int64_t id = db::create_draft_invoice(draft_fields("FV/2026/0001"));
  struct Case {
    json item;
    double net, vat, gross;
    int stan_przed;
  };
  // The discount is a percentage: 3 x 10 less 10% is 27, with 6.21 VAT. "zw" brings VAT to zero
  // whatever the rate, but only in lower case, so "ZW" is taxed at 23%. Without a rate 23 applies.
  // stan_przed becomes 0 or 1; text is trimmed and its case ignored, so " TRUE " gives 1 and "nie"
  // gives 0.
  const std::vector<Case> cases = {
      {{{"quantity", 3}, {"unit_price_net", 10.0}, {"discount", 10}, {"vat_rate", 23}}, 27.0, 27.0 * 23 / 100,
       27.0 + 27.0 * 23 / 100, 0},
      {{{"quantity", 2}, {"unit_price_net", 50.0}, {"vat_rate", 23}, {"vat_type", "zw"}}, 100.0, 0.0, 100.0, 0},
      {{{"quantity", 1}, {"unit_price_net", 10.0}, {"vat_rate", 23}, {"vat_type", "ZW"}}, 10.0, 2.3, 12.3, 0},
      {{{"quantity", 1}, {"unit_price_net", 10.0}, {"stan_przed", " TRUE "}}, 10.0, 2.3, 12.3, 1},
      {{{"quantity", 1}, {"unit_price_net", 10.0}, {"stan_przed", true}}, 10.0, 2.3, 12.3, 1},
      {{{"quantity", 1}, {"unit_price_net", 10.0}, {"stan_przed", "nie"}}, 10.0, 2.3, 12.3, 0},
      {json::object(), 0.0, 0.0, 0.0, 0},
  };
  // Line numbers follow the case index, so the items read back line up with the cases.
  for (size_t i = 0; i < cases.size(); ++i) db::create_invoice_item(id, static_cast<std::int64_t>(i + 1), cases[i].item);
  const auto items = db::get_invoice_items_by_invoice(id);
  ASSERT_EQ(items.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_DOUBLE_EQ(items[i]["net_amount"].get<double>(), cases[i].net) << i;
    EXPECT_DOUBLE_EQ(items[i]["vat_amount"].get<double>(), cases[i].vat) << i;
    EXPECT_DOUBLE_EQ(items[i]["gross_amount"].get<double>(), cases[i].gross) << i;
    EXPECT_EQ(items[i]["stan_przed"], cases[i].stan_przed) << i;
  }
  EXPECT_EQ(items[6]["vat_rate"], 23.0) << "defaults of an empty item";
  EXPECT_EQ(items[6]["description"], "");
  EXPECT_TRUE(items[6]["vat_type"].is_null());

  // A quantity that is present but not a number is an error, unlike a missing one, which counts as
  // zero. The next call fails because an item needs an existing draft.
  EXPECT_THROW(db::create_invoice_item(id, 8, {{"quantity", "abc"}}), db::InvalidDraftItemError);
  EXPECT_THROW(db::create_invoice_item(id + 100, 1, draft_item("bez szkicu", 1, 1)), db::DbError);
  EXPECT_EQ(count("invoice_items"), 7);
}

TEST_F(Drafts, TotalsCountTheStateBeforeCorrectionNegative) {
  json correction = draft_fields("KO/2026/0001");
  // Blanks and lower case show that the type is normalised before it is compared with the
  // correction types.
  correction["invoice_type"] = " kor_zal ";
  const std::int64_t kor = db::create_draft_invoice(correction);
  // In a correction the state before counts negative: -100 + 100 net and -123 + 123 gross, so both
  // totals are 0. No update_invoice_totals call is needed, as creating an item refreshes the
  // totals.
  db::create_invoice_item(kor, 1, {{"quantity", 1}, {"unit_price_net", 100.0}, {"stan_przed", 1}});
  db::create_invoice_item(kor, 2, {{"quantity", 1}, {"unit_price_net", 100.0}});
  const auto corrected = db::get_draft_invoice_by_id(kor);
  EXPECT_EQ((*corrected)["total_net_amount"], 0.0);
  EXPECT_EQ((*corrected)["total_gross_amount"], 0.0);

  const std::int64_t plain = db::create_draft_invoice(draft_fields("FV/2026/0001"));
  EXPECT_EQ((*db::get_draft_invoice_by_id(plain))["total_gross_amount"], 0.0) << "no items";
  // In an ordinary invoice the flag has no effect on the totals: 100 + 20 = 120 net. Counting it
  // negative would give -80.
  db::create_invoice_item(plain, 1, {{"quantity", 1}, {"unit_price_net", 100.0}, {"stan_przed", 1}});
  db::create_invoice_item(plain, 2, draft_item("b", 2, 10.0, 8));
  const auto totals = db::get_draft_invoice_by_id(plain);
  EXPECT_DOUBLE_EQ((*totals)["total_net_amount"].get<double>(), 120.0);
  EXPECT_DOUBLE_EQ((*totals)["total_vat_amount"].get<double>(), 23.0 + 1.6);
  EXPECT_DOUBLE_EQ((*totals)["total_gross_amount"].get<double>(), 144.6);

  // Creating an item refreshes the totals but deleting items does not, so code that removes them
  // has to call update_invoice_totals itself.
  EXPECT_TRUE(db::delete_draft_items(plain));
  EXPECT_DOUBLE_EQ((*db::get_draft_invoice_by_id(plain))["total_net_amount"].get<double>(), 120.0)
      << "removing the items leaves the totals";
  EXPECT_TRUE(db::update_invoice_totals(plain));
  EXPECT_EQ((*db::get_draft_invoice_by_id(plain))["total_net_amount"], 0.0);
}

TEST_F(Drafts, EffectiveUnitPriceIsNetPerUnitRoundedToFourPlaces) {
  const std::int64_t id = db::create_draft_invoice(draft_fields("FV/2026/0001"));
  // Inserted out of line order to show that reading sorts. With quantity 0 there is nothing to
  // divide by, so the unit price itself is rounded: 12.34567 becomes 12.3457.
  db::create_invoice_item(id, 2, {{"quantity", 0}, {"unit_price_net", 12.34567}});
  db::create_invoice_item(id, 1, {{"quantity", 3}, {"unit_price_net", 3.3333333333}, {"description", "Usługa"}});
  // 4 x 10 less 25% is 30 net, and 30 / 4 gives 7.5 per unit.
  db::create_invoice_item(id, 3, {{"quantity", 4}, {"unit_price_net", 10.0}, {"discount", 25}});
  const auto items = db::get_draft_items(id);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["description"], "Usługa") << "ordered by line number, description decrypted";
  EXPECT_TRUE(raw("SELECT description FROM invoice_items WHERE line_number = 1").starts_with("ENC:"));
  EXPECT_EQ(items[0]["unit_price_net_effective"], 3.3333);
  EXPECT_EQ(items[1]["unit_price_net_effective"], 12.3457);
  EXPECT_EQ(items[2]["unit_price_net_effective"], 7.5);
  // The effective price is worked out by get_draft_items and is not among the fields of this
  // reader.
  EXPECT_FALSE(db::get_invoice_items_by_invoice(id)[0].contains("unit_price_net_effective"));
}

TEST_F(Drafts, ListLeavesOutOnlyDraftsAcceptedWithANumber) {
  const std::int64_t older = db::create_draft_invoice(draft_fields("FV/2026/0001"));
  const std::int64_t accepted = db::create_draft_invoice(draft_fields("FV/2026/0002"));
  const std::int64_t no_number = db::create_draft_invoice(draft_fields("FV/2026/0003"));
  const std::int64_t blank_number = db::create_draft_invoice(draft_fields("FV/2026/0004"));
  // Moves one draft far back in time. The others may share the same second, where the higher id
  // has to come first.
  exec("UPDATE invoices_draft SET created_at = '2000-01-01 10:00:00' WHERE id = " + std::to_string(older));
  // A draft leaves the list only when it is accepted, in whatever letter case, and also has a KSeF
  // number. The next two each miss the second condition, one with no number and one with blanks
  // only, so they stay listed.
  db::update_draft_ksef_state(accepted, {{"ksef_send_status", "ACCEPTED"}, {"ksef_number", "1234567890-20260415-AB"}});
  db::update_draft_ksef_state(no_number, {{"ksef_send_status", "accepted"}, {"ksef_upo_xml", "<UPO/>"}});
  db::update_draft_ksef_state(blank_number, {{"ksef_send_status", "accepted"}, {"ksef_number", "  "}});

  const auto rows = db::get_all_draft_invoices();
  std::vector<std::int64_t> ids;
  for (const auto& row : rows) ids.push_back(row.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{blank_number, no_number, older})) << "newest first";
  EXPECT_EQ(rows[1].ksef_upo_xml, "<UPO/>");
  EXPECT_EQ(rows[1].ksef_send_status, "accepted");
  // A missing UPO reads as empty text in a list row, while a missing last code is an empty
  // optional, as the last check shows.
  EXPECT_EQ(rows[0].ksef_upo_xml, "");
  EXPECT_EQ(rows[2].buyer_name, "Nabywca S.A.");
  EXPECT_EQ(rows[2].buyer_nip, "9876543210");
  EXPECT_EQ(rows[2].invoice_number, "FV/2026/0001");
  EXPECT_EQ(rows[2].status, "draft");
  EXPECT_EQ(rows[2].total_gross_amount, 0.0);
  EXPECT_FALSE(rows[2].ksef_last_code);
}

TEST_F(Drafts, ListReadsItsIndexesOnlyAndDecryptsLongListsWhole) {
  for (int i = 0; i < 300; ++i) {
    json fields = draft_fields("FV/2026/" + std::to_string(1000 + i));
    fields["buyer_name"] = "Nabywca " + std::to_string(i);
    db::create_draft_invoice(fields);
  }
  // Ids start at 1 in the new table, so id 7 was created at i = 6 and stands at index 299 - 6 =
  // 293 when the newest comes first.
  db::update_draft_ksef_state(7, {{"ksef_upo_xml", "<UPO>7</UPO>"}, {"ksef_last_code", 200}});
  const auto rows = db::get_all_draft_invoices();
  ASSERT_EQ(rows.size(), 300u);
  for (size_t i = 0; i < rows.size(); ++i)
    ASSERT_EQ(rows[i].buyer_name, "Nabywca " + std::to_string(299 - i)) << "decrypted on every thread, in order";
  EXPECT_EQ(rows[299 - 6].ksef_upo_xml, "<UPO>7</UPO>");
  EXPECT_EQ(rows[299 - 6].ksef_last_code, 200);

  // The wide rows, with their payloads, are never read: only the two indexes of the list.
  db::DbConnection conn(db_path());
  std::string plan;
  for (const std::string& sql :
       {"SELECT " + db::DRAFT_LIST_COLUMNS + " FROM invoices_draft WHERE " + db::LISTED_DRAFTS_SQL +
            " ORDER BY created_at DESC, id DESC",
        "SELECT id, ksef_upo_xml FROM invoices_draft WHERE " + db::LISTED_DRAFTS_WITH_UPO_SQL,
        "SELECT " + db::DRAFT_LIST_COLUMNS + ", ksef_sent_at FROM invoices_draft WHERE " + db::SENT_DRAFTS_SQL +
            " ORDER BY ksef_sent_at DESC, id DESC"}) {
    // EXPLAIN QUERY PLAN describes the query without running it; column 3 of its rows is the
    // readable detail. The text of all three plans is gathered and searched together.
    SQLite::Statement query(conn.db(), "EXPLAIN QUERY PLAN " + sql);
    while (query.executeStep()) plan += query.getColumn(3).getString() + "\n";
  }
  // Covering means that SQLite takes every selected column from the index and never visits the
  // table. A column added to DRAFT_LIST_COLUMNS therefore has to be in both the list index and the
  // sent index, or these checks fail.
  EXPECT_NE(plan.find("USING COVERING INDEX idx_invoices_draft_list_rows"), std::string::npos) << plan;
  EXPECT_NE(plan.find("USING COVERING INDEX idx_invoices_draft_sent_rows"), std::string::npos) << plan;
  EXPECT_NE(plan.find("USING INDEX idx_invoices_draft_upo"), std::string::npos) << plan;
  // SQLite uses a temporary B-tree when it has to sort by itself. Its absence shows that the
  // indexes already deliver the ORDER BY order.
  EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

TEST_F(Drafts, DeletingRefusesDraftsBeingSentOrAccepted) {
  struct Case {
    json status;
    bool deleted;
  };
  // The status is compared trimmed and without regard to case, so " Processing " blocks too.
  // "accepted" blocks deleting even though no KSeF number is set here, whereas such a draft would
  // still appear in the list.
  const std::vector<Case> cases = {{nullptr, true},       {"", true},           {"rejected", true},
                                   {"error", true},       {"sending", false},   {" Processing ", false},
                                   {"ACCEPTED", false},   {"accepted", false}};
  const std::int64_t template_id = db::create_invoice_template("Szablon", json::object());
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::int64_t id = db::create_draft_invoice(draft_fields("FV/2026/" + std::to_string(100 + i)));
    db::create_invoice_item(id, 1, draft_item("a", 1, 1));
    db::track_invoice_template_usage(template_id, id);
    db::update_draft_ksef_state(id, {{"ksef_send_status", cases[i].status}});
    EXPECT_EQ(db::delete_draft_invoice(id), cases[i].deleted) << cases[i].status;
    EXPECT_EQ(db::get_draft_invoice_by_id(id).has_value(), !cases[i].deleted) << cases[i].status;
    // Deleting takes the item along; a refusal leaves it in place.
    EXPECT_EQ(count("invoice_items", "invoice_id = " + std::to_string(id)), cases[i].deleted ? 0 : 1);
  }
  // Half of the eight cases delete their draft. Those four usage rows remain but lose their
  // draft_id, so the template's use is still counted.
  EXPECT_EQ(count("invoice_template_usages"), 8) << "usages of deleted drafts stay";
  EXPECT_EQ(count("invoice_template_usages", "draft_id IS NULL"), 4);
  // Only a refusal returns false, so true does not mean that a row was there.
  EXPECT_TRUE(db::delete_draft_invoice(9999)) << "an id without a row";
}

}  // namespace
