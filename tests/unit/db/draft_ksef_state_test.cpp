// The KSeF state of a draft, and the official record of an accepted draft: kept with its UPO,
// references and the XML sent, out of the list, undeletable, its number never handed out again.
#include <gtest/gtest.h>

#include "db/drafts.h"
#include "db/numbering.h"
#include "db/schema.h"
#include "draft_fixture.h"

namespace {

using dbtest::draft_fields;
using dbtest::draft_item;
using nlohmann::json;

class DraftKsefState : public dbtest::DraftTest {};

TEST_F(DraftKsefState, OnlyTheKsefFieldsAreWrittenAndTheDocumentsEncrypted) {
  const std::int64_t id = db::create_draft_invoice(draft_fields("FV/2026/0001"));
  // Neither key is a KSeF field, so nothing is left to write and the result is false. In the next
  // call buyer_name is dropped in the same way, but the other four fields are stored and the
  // result is true.
  EXPECT_FALSE(db::update_draft_ksef_state(id, {{"buyer_name", "Obcy"}, {"total_net_amount", 5}}));
  EXPECT_TRUE(db::update_draft_ksef_state(id, {{"ksef_send_status", "processing"},
                                               {"ksef_last_code", 150},
                                               {"ksef_upo_xml", "<UPO>1</UPO>"},
                                               {"ksef_sent_xml", "<Faktura/>"},
                                               {"buyer_name", "Obcy"}}));
  EXPECT_EQ((*db::get_draft_invoice_by_id(id))["buyer_name"], "Nabywca S.A.") << "other fields are ignored";
  EXPECT_TRUE(raw("SELECT ksef_upo_xml FROM invoices_draft").starts_with("ENC:"));
  EXPECT_TRUE(raw("SELECT ksef_sent_xml FROM invoices_draft").starts_with("ENC:"));

  const auto state = db::get_draft_ksef_state(id);
  ASSERT_TRUE(state);
  EXPECT_EQ((*state)["ksef_upo_xml"], "<UPO>1</UPO>");
  EXPECT_EQ((*state)["ksef_last_code"], 150);
  EXPECT_EQ((*state)["status"], "draft");
  EXPECT_EQ(state->size(), 15u) << "id, the twelve KSeF columns, status and updated_at";

  // Goes past the store to leave text without the ENC: prefix in the column; reading has to hand
  // such a value back unchanged instead of failing to decrypt it.
  exec("UPDATE invoices_draft SET ksef_upo_xml = '<UPO>plain</UPO>'");
  EXPECT_EQ((*db::get_draft_ksef_state(id))["ksef_upo_xml"], "<UPO>plain</UPO>") << "a value of older versions";
  EXPECT_TRUE(db::update_draft_ksef_state(id, {{"ksef_upo_xml", ""}}));
  // Empty text is stored as it is, without encryption. Since raw gives "<null>" for NULL, this
  // also shows that the column was emptied and not set to NULL.
  EXPECT_EQ(raw("SELECT ksef_upo_xml FROM invoices_draft"), "");
}

TEST_F(DraftKsefState, AcceptedDraftStaysAsTheRecordOfWhatWasSent) {
  // The number is built on the prefix generate_invoice_number uses for the same arguments, so 0041
  // belongs to that series and the proposal further down has to be 0042.
  const std::string prefix = db::invoice_number_prefix(std::nullopt, "FA");
  const std::int64_t id = db::create_draft_invoice(draft_fields(prefix + "0041"));
  db::create_invoice_item(id, 1, draft_item("Usługa", 1, 100.0));
  // The XML is stored while the draft is still being sent. Marking the draft as sent afterwards
  // must leave this column alone, which the record check below relies on.
  db::update_draft_ksef_state(id, {{"ksef_send_status", "sending"}, {"ksef_sent_xml", "<Faktura>wysłana</Faktura>"}});
  EXPECT_TRUE(db::mark_draft_as_sent(id, "1234567890-20261218-0123456789AB-CD", "SES-1", "INV-1"));
  // The confirmation is stored after acceptance, so the lock on accepted drafts must not extend to
  // their KSeF fields.
  EXPECT_TRUE(db::update_draft_ksef_state(id, {{"ksef_upo_xml", "<UPO>potwierdzenie</UPO>"}, {"ksef_upo_hash", "abc="}}));
  EXPECT_TRUE(db::mark_draft_as_sent(id, "1234567890-20261218-0123456789AB-CD")) << "again, without references";

  // Refusal has to keep the items as well as the row; both are read back below.
  EXPECT_FALSE(db::delete_draft_invoice(id)) << "an accepted draft is not deleted";
  const auto record = db::get_draft_invoice_by_id(id);
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["status"], "sent");
  EXPECT_EQ((*record)["ksef_send_status"], "accepted");
  EXPECT_EQ((*record)["ksef_number"], "1234567890-20261218-0123456789AB-CD");
  EXPECT_EQ((*record)["ksef_session_reference"], "SES-1") << "the references survive a call without them";
  EXPECT_EQ((*record)["ksef_invoice_reference"], "INV-1");
  EXPECT_EQ((*record)["ksef_upo_xml"], "<UPO>potwierdzenie</UPO>");
  EXPECT_EQ((*record)["ksef_sent_xml"], "<Faktura>wysłana</Faktura>");
  EXPECT_EQ(db::get_draft_items(id).size(), 1u);

  EXPECT_TRUE(db::get_all_draft_invoices().empty()) << "out of the draft list";
  // Leaving the list does not free the number: the row still holds it, so a new draft with 0041 is
  // refused.
  EXPECT_THROW(db::create_draft_invoice(draft_fields(prefix + "0041")), db::DuplicateInvoiceNumberError);
  EXPECT_EQ(db::generate_invoice_number(std::nullopt, "FA"), prefix + "0042")
      << "the number of an accepted draft is never proposed again";

  // Unlike delete_draft_invoice, this ignores the KSeF state and takes the items along with the
  // draft.
  db::clear_database_tables();
  EXPECT_FALSE(db::get_draft_invoice_by_id(id)) << "only clearing the database removes it";
  EXPECT_EQ(count("invoice_items"), 0);
}

}  // namespace
