// The one-transaction save of the issue form: the draft, all its items, its totals and the
// template usage are written together or not at all.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "core/config_manager.h"
#include "db/drafts.h"
#include "db/invoice_templates.h"
#include "db/numbering.h"
#include "draft_fixture.h"

namespace {

using dbtest::draft_fields;
using dbtest::draft_item;
using nlohmann::json;

class OneTransactionSave : public dbtest::DraftTest {
 protected:
  void SetUp() override {
    // Has to run first, because it creates the tables the template is then stored in.
    DraftTest::SetUp();
    template_id = db::create_invoice_template("Podstawowy", json{{"fields", json::array()}});
  }

  // Every stored row of the draft tables, for comparing before and after a refused save.
  std::string snapshot() {
    // Values are taken as stored, without decrypting, and in id order. The ids are part of the
    // text, so replacing rows by equal ones under new ids would also show as a change.
    std::string text;
    db::DbConnection conn(db_path());
    for (const char* table : {"invoices_draft", "invoice_items", "invoice_template_usages"}) {
      SQLite::Statement query(conn.db(), std::string("SELECT * FROM ") + table + " ORDER BY id");
      while (query.executeStep()) {
        text += table;
        for (int i = 0; i < query.getColumnCount(); ++i) text += "|" + query.getColumn(i).getString();
        text += "\n";
      }
    }
    return text;
  }

  std::vector<json> items_of(std::int64_t id) { return db::get_draft_items(id); }

  std::int64_t template_id = 0;
};

TEST_F(OneTransactionSave, NewDraftWithItemsTotalsUsageAndCounter) {
  // A blank number together with no draft id asks the save both to create the row and to pick the
  // number; on an empty store that is number 1 of the prefix.
  json fields = draft_fields("");
  const db::SavedDraft saved = db::save_draft_with_items(
      {std::nullopt, fields, {draft_item("Usługa A", 2, 100.0), draft_item("Usługa B", 1, 50.0, 8)}, template_id});
  EXPECT_TRUE(saved.created);
  EXPECT_EQ(saved.invoice_number, db::format_invoice_number(db::invoice_number_prefix(), 1));

  const auto draft = db::get_draft_invoice_by_id(saved.id);
  EXPECT_DOUBLE_EQ((*draft)["total_net_amount"].get<double>(), 250.0);
  // Each item is taxed at its own rate: 2 x 100 at 23% gives 246 and 1 x 50 at 8% gives 54, so 300
  // gross in all.
  EXPECT_DOUBLE_EQ((*draft)["total_gross_amount"].get<double>(), 200.0 * 1.23 + 54.0);
  const auto items = items_of(saved.id);
  ASSERT_EQ(items.size(), 2u);
  // draft_item sets no line number; the save numbers the items from 1 in the order they are
  // passed.
  EXPECT_EQ(items[0]["line_number"], 1);
  EXPECT_EQ(items[1]["line_number"], 2);
  EXPECT_EQ(items[1]["description"], "Usługa B");
  EXPECT_EQ(db::get_template_id_for_draft(saved.id), template_id);
  EXPECT_EQ(core::config_manager().get_invoice_counters()[db::invoice_number_prefix(std::nullopt, "FA")], 1)
      << "a new draft raises the counter of its prefix";
}

TEST_F(OneTransactionSave, EditReplacesTheFieldsAndItemsWhole) {
  json fields = draft_fields("FV/2026/0007");
  // bank_account and issue_place are absent from the later edit, so a save that merged the new
  // fields into the old ones would wrongly keep them. notes is given again to show a plain
  // replacement.
  fields["bank_account"] = "PL61109010140000071219812874";
  fields["issue_place"] = "Kraków";
  fields["notes"] = "Stopka";
  const auto first = db::save_draft_with_items(
      {std::nullopt, fields, {draft_item("a", 1, 1), draft_item("b", 1, 2), draft_item("c", 1, 3)}, template_id});
  // A rejected draft can still be edited. The session reference gives the edit a KSeF value that
  // it must not wipe while it replaces everything else.
  db::update_draft_ksef_state(first.id, {{"ksef_send_status", "rejected"}, {"ksef_session_reference", "S-1"}});
  const json counters = core::config_manager().get_invoice_counters();

  json edited = draft_fields("");
  edited["buyer_name"] = "Inny Nabywca";
  edited["notes"] = "Nowa stopka";
  const std::int64_t other_template = db::create_invoice_template("Drugi", json::object());
  const auto second = db::save_draft_with_items(
      {first.id, edited, {draft_item("x", 2, 10.0), draft_item("y", 1, 5.0)}, other_template});
  EXPECT_FALSE(second.created);
  EXPECT_EQ(second.id, first.id);
  EXPECT_EQ(second.invoice_number, "FV/2026/0007") << "an edit without a number keeps its number";

  const auto draft = db::get_draft_invoice_by_id(first.id);
  EXPECT_EQ((*draft)["buyer_name"], "Inny Nabywca");
  EXPECT_EQ((*draft)["notes"], "Nowa stopka");
  // The two cleared fields read differently: bank_account falls back to its column, which holds
  // empty text, while issue_place was kept in the payload only and leaves a NULL column.
  EXPECT_EQ((*draft)["bank_account"], "") << "a value the user cleared is gone";
  EXPECT_TRUE((*draft)["issue_place"].is_null());
  EXPECT_EQ((*draft)["ksef_session_reference"], "S-1") << "the KSeF state stays";
  EXPECT_EQ((*draft)["status"], "draft");
  EXPECT_DOUBLE_EQ((*draft)["total_net_amount"].get<double>(), 25.0);
  const auto items = items_of(first.id);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["description"], "x");
  EXPECT_EQ(items[1]["line_number"], 2);
  EXPECT_EQ(db::get_template_id_for_draft(first.id), other_template);
  EXPECT_EQ(core::config_manager().get_invoice_counters(), counters) << "editing does not touch the counters";
}

TEST_F(OneTransactionSave, RefusedSaveLeavesEverythingAsItWas) {
  json fields = draft_fields("FV/2026/0001");
  fields["bank_account"] = "PL61109010140000071219812874";
  const auto kept = db::save_draft_with_items({std::nullopt, fields, {draft_item("a", 1, 10), draft_item("b", 2, 5)}});
  // This draft owns the number that the refused saves try to take, and the next one is locked by
  // its send status.
  const auto other = db::save_draft_with_items({std::nullopt, draft_fields("FV/2026/0002"), {}});
  const auto sending = db::save_draft_with_items({std::nullopt, draft_fields("FV/2026/0003"), {}});
  db::update_draft_ksef_state(sending.id, {{"ksef_send_status", "sending"}});

  // The bad item comes last, after two good ones, so a save that wrote items before finding the
  // fault would leave traces unless it rolled back.
  json bad_quantity = draft_item("zła", 1, 1);
  bad_quantity["quantity"] = "abc";
  const std::vector<json> items = {draft_item("x", 1, 1), draft_item("y", 1, 2), bad_quantity};
  const std::string before = snapshot();
  const json counters = core::config_manager().get_invoice_counters();
  // Run after each refusal. Besides the rows it compares the counters, because a failed create
  // without a number must not use one up.
  const auto check = [&](const std::string& what) {
    EXPECT_EQ(snapshot(), before) << what;
    EXPECT_EQ(core::config_manager().get_invoice_counters(), counters) << what;
  };

  EXPECT_THROW(db::save_draft_with_items({kept.id, draft_fields(""), items}), db::InvalidDraftItemError);
  check("a bad item on edit");
  EXPECT_THROW(db::save_draft_with_items({std::nullopt, draft_fields(""), items}), db::InvalidDraftItemError);
  check("a bad item on create");
  EXPECT_THROW(db::save_draft_with_items({kept.id, draft_fields("FV/2026/0002"), {draft_item("x", 1, 1)}}),
               db::DuplicateInvoiceNumberError);
  check("a taken number on edit");
  EXPECT_THROW(db::save_draft_with_items({std::nullopt, draft_fields("FV/2026/0002"), {}}),
               db::DuplicateInvoiceNumberError);
  check("a taken number on create");
  EXPECT_THROW(db::save_draft_with_items({other.id + 100, draft_fields(""), {}}), db::DraftNotFoundError);
  check("a missing draft");
  // Caught by hand because the message is compared too, which EXPECT_THROW cannot do.
  try {
    db::save_draft_with_items({sending.id, draft_fields(""), {draft_item("x", 1, 1)}});
    ADD_FAILURE() << "a draft being sent was edited";
  } catch (const db::DraftLockedError& e) {
    EXPECT_STREQ(e.what(), "Nie mozna edytowac faktury wyslanej/przyjetej w KSeF.");
  }
  check("a draft being sent");
  // Draft and item are valid here; the unknown template id alone must undo the whole save.
  EXPECT_THROW(db::save_draft_with_items({kept.id, draft_fields(""), {draft_item("x", 1, 1)}, template_id + 100}),
               db::DbError);
  check("a template that does not exist");

  exec(
      "CREATE TRIGGER disk_full BEFORE INSERT ON invoice_items WHEN NEW.line_number = 2"
      " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
  EXPECT_THROW(db::save_draft_with_items({kept.id, draft_fields(""), {draft_item("x", 1, 1), draft_item("y", 1, 1)}}),
               db::DbError);
  check("a failure between the items");
  EXPECT_EQ((*db::get_draft_invoice_by_id(kept.id))["bank_account"], "PL61109010140000071219812874");
  EXPECT_EQ(items_of(kept.id).size(), 2u);
}

TEST_F(OneTransactionSave, ConcurrentSavesOfOneDraftLeaveExactlyOneSetOfItems) {
  const auto draft = db::save_draft_with_items({std::nullopt, draft_fields("FV/2026/0001"), {}});
  constexpr int kThreads = 4, kRounds = 15;
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<json> items;
      // Makes each set traceable to its thread: thread 2 writes four items named "t2" at 30.0
      // each. A mix of two saves would show in the names, the count or the total.
      for (int i = 0; i < t + 2; ++i) items.push_back(draft_item("t" + std::to_string(t), 1, 10.0 * (t + 1)));
      for (int round = 0; round < kRounds; ++round) {
        // An exception leaving a thread function would end the program, so failures are counted
        // instead. The test expects none: a save that meets another in progress has to wait its
        // turn, not give up.
        try {
          db::save_draft_with_items({draft.id, draft_fields(""), items});
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);

  const auto items = items_of(draft.id);
  ASSERT_FALSE(items.empty());
  const std::string owner = items[0]["description"];
  // Reads the thread index back from a name such as "t2"; one digit is enough while kThreads stays
  // below 11.
  const int t = owner[1] - '0';
  ASSERT_EQ(items.size(), static_cast<size_t>(t + 2)) << "one thread's set, whole";
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i]["description"], owner);
    EXPECT_EQ(items[i]["line_number"], static_cast<int>(i + 1));
  }
  // For thread 2 this is 30 x 4 = 120. Totals from one save beside items from another would not
  // match it.
  EXPECT_DOUBLE_EQ((*db::get_draft_invoice_by_id(draft.id))["total_net_amount"].get<double>(),
                   10.0 * (t + 1) * (t + 2))
      << "the totals are those of the items kept";
}

TEST_F(OneTransactionSave, ConcurrentNewDraftsWithoutNumbersGetDistinctNumbers) {
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  // Sized in advance so that each thread writes only its own element and the vector never
  // reallocates, which makes a lock unnecessary.
  std::vector<std::string> numbers(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { numbers[t] = db::save_draft_with_items({std::nullopt, draft_fields(""), {}}).invoice_number; });
  for (auto& thread : threads) thread.join();
  // A set drops duplicates, so it reaches the number of threads only if no two drafts were given
  // the same number.
  EXPECT_EQ(std::set<std::string>(numbers.begin(), numbers.end()).size(), static_cast<size_t>(kThreads));
  EXPECT_EQ(count("invoices_draft"), kThreads);
}

}  // namespace
