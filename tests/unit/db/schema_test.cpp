/*
 * Checks how the database set-up creates, upgrades, clears and recounts its tables, reading most
 * results back with raw SQL beside the store functions. The Schema tests begin without a database,
 * so each can first write an older layout by hand and then run init_app_data over it. The
 * TabCounts and DayCounts tests begin on a store that is already set up. They write through the
 * stores and through plain SQL, because the flags and counts the database keeps must follow both.
 * Order matters throughout: old rows go in before the set-up, and counts are spoiled before the
 * start that must rebuild them.
 */
#include "db/schema.h"

#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/contractor_store.h"
#include "db/db_crypto.h"
#include "db/drafts.h"
#include "db/invoice_templates.h"
#include "db/invoice_store.h"
#include "db/meta_store.h"
#include "db/selection_store.h"
#include "db/stale_crypto.h"
#include "draft_fixture.h"

namespace {

using nlohmann::json;

// Derives from DbTest, not StoreTest: no set-up has run when a test begins, which leaves room for
// tables of an older layout.
class Schema : public dbtest::DbTest {
 protected:
  // The subject a metadata row is filed under. The number is pasted into the SQL as it is, so it
  // must hold no quote character.
  std::string typ(const std::string& number) {
    return raw("SELECT typ FROM faktury_meta WHERE ksef_number = '" + number + "'");
  }
};

// The second call meets the tables of the first and must leave them usable.
TEST_F(Schema, SetUpIsIdempotentAndCreatesTheTablesInStartOrder) {
  db::init_app_data();
  db::init_app_data();
  std::vector<std::string> names;
  // Comparing whole vectors checks the order of the steps as well as their names, so a new step
  // has to be added to the expected list at its own place.
  for (const auto& step : db::init_steps()) names.emplace_back(step.table);
  EXPECT_EQ(names, (std::vector<std::string>{"faktury", "selected_suppliers", "dostawcy", "odbiorcy", "faktury_meta",
                                             "selected_odbiorcy", "invoices_draft", "invoice_items", "contractors",
                                             "invoice_templates", "products", "faktury_export_hwm", "faktury_extract"}));
  // Sixteen tables come from thirteen steps: faktury_meta_hwm, invoice_template_usages and
  // faktury_tab_counts have no step under their own name, and only this look into sqlite_master
  // shows that they exist.
  for (const char* table : {"faktury", "selected_suppliers", "dostawcy", "odbiorcy", "faktury_meta", "faktury_meta_hwm",
                            "selected_odbiorcy", "invoices_draft", "invoice_items", "contractors", "invoice_templates",
                            "invoice_template_usages", "products", "faktury_export_hwm", "faktury_extract",
                            "faktury_tab_counts"})
    EXPECT_EQ(raw(std::string("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '") + table + "'"), "1")
        << table;
  for (const char* index : {"idx_faktury_typ", "idx_faktury_meta_typ_date", "idx_faktury_meta_nip"})
    EXPECT_EQ(raw(std::string("SELECT COUNT(*) FROM sqlite_master WHERE name = '") + index + "'"), "1") << index;
  // SQLite keeps this setting for each connection, not in the file, so the check is about the
  // connection that raw() uses.
  EXPECT_EQ(raw("PRAGMA foreign_keys"), "1");
}

// The layout of the oldest versions: no payment marks, no dates or NIPs in the metadata, and
// tab numbers instead of subject types.
TEST_F(Schema, OlderLayoutIsMigratedWithItsRowsKept) {
  // The rows cover each case of the renaming: tab numbers 1, 2 and 4, a row that already has a
  // subject name, a checkpoint '1' with no counterpart, and a checkpoint '2' that collides with an
  // existing 'Subject2'.
  exec(
      "CREATE TABLE faktury (ksef_number TEXT PRIMARY KEY, xml_data TEXT, typ TEXT);"
      "INSERT INTO faktury VALUES ('F-1', '<plain/>', '2');"
      "CREATE TABLE faktury_meta (ksef_number TEXT PRIMARY KEY, typ TEXT, meta_json TEXT);"
      "INSERT INTO faktury_meta VALUES ('M-1', '1', '{}'), ('M-2', '2', '{}'), ('M-3', '4', '{}'), ('M-4', 'Subject3', '{}');"
      "CREATE TABLE faktury_meta_hwm (typ TEXT PRIMARY KEY, hwm_date TEXT);"
      "INSERT INTO faktury_meta_hwm VALUES ('1', '2024-01-01'), ('2', '2023-01-01'), ('Subject2', '2025-01-01');");
  db::init_app_data();

  EXPECT_EQ(db::get_invoice_from_db("F-1"), "<plain/>");
  // The old table had no column for the mark. A result of 1 shows that the column was added and
  // that the old row started as unpaid.
  EXPECT_EQ(db::toggle_payment_status("F-1"), 1);
  EXPECT_EQ(typ("M-1"), "Subject1");
  EXPECT_EQ(typ("M-2"), "Subject2");
  EXPECT_EQ(typ("M-3"), "Subject4");
  EXPECT_EQ(typ("M-4"), "Subject3") << "no stored NIP: nothing is reclassified";
  EXPECT_EQ(db::get_last_hwm_date("Subject1"), "2024-01-01");
  // typ is the primary key, so '2' cannot simply be renamed while 'Subject2' exists. The 2023 date
  // is dropped, which leaves two of the three checkpoint rows.
  EXPECT_EQ(db::get_last_hwm_date("Subject2"), "2025-01-01") << "the checkpoint under the new name wins";
  EXPECT_EQ(raw("SELECT COUNT(*) FROM faktury_meta_hwm"), "2");
  // Writes to the date and NIP columns, which the old metadata table lacked; the NIP is taken out
  // of the JSON.
  db::save_faktura_meta("M-5", "Subject1", "2025-01-01", json{{"nip", "1"}});
  EXPECT_EQ(raw("SELECT nip FROM faktury_meta WHERE ksef_number = 'M-5'"), "1");
}

// The dashboard filters by payment through faktury_meta.paid, which follows the faktury row.
TEST_F(Schema, PaidFlagFollowsThePaymentMarkAndIsFilledForAnOlderStore) {
  // P-1 is already paid before the paid column exists, so a new column holding just a default of 0
  // would be wrong for it.
  exec(
      "CREATE TABLE faktury (ksef_number TEXT PRIMARY KEY, xml_data TEXT, typ TEXT, payment_status INTEGER DEFAULT 0);"
      "INSERT INTO faktury VALUES ('P-1', '<x/>', '2', 1), ('P-2', '<x/>', '2', 0);"
      "CREATE TABLE faktury_meta (ksef_number TEXT PRIMARY KEY, typ TEXT, permanent_storage_date TEXT, meta_json TEXT, nip TEXT);"
      "INSERT INTO faktury_meta VALUES ('P-1', 'Subject2', '2025-01-01', '{}', ''), ('P-2', 'Subject2', '2025-01-01', '{}', '');");
  db::init_app_data();
  auto paid = [&](const char* number) { return raw(std::string("SELECT paid FROM faktury_meta WHERE ksef_number = '") + number + "'"); };
  EXPECT_EQ(paid("P-1"), "1");
  EXPECT_EQ(paid("P-2"), "0");

  // The toggle returns the new mark. P-2 goes from 0 to 1 and P-1 from 1 to 0, so the flag is seen
  // to follow in both directions.
  EXPECT_EQ(db::toggle_payment_status("P-2"), 1);
  EXPECT_EQ(paid("P-2"), "1");
  EXPECT_EQ(db::toggle_payment_status("P-1"), 0);
  EXPECT_EQ(paid("P-1"), "0");

  // The XML before its metadata (a package lists both), and the metadata saved again.
  db::save_invoice_to_db("P-3", "<x/>", "2");
  // No metadata row exists yet for this mark to reach; the flag has to be read from faktury when
  // the metadata is inserted.
  db::toggle_payment_status("P-3");
  db::save_faktura_meta("P-3", "Subject2", "2025-02-01", json::object());
  EXPECT_EQ(paid("P-3"), "1");
  // A second save must not put the flag back to its default of 0.
  db::save_faktura_meta("P-3", "Subject2", "2025-02-01", json::object());
  EXPECT_EQ(paid("P-3"), "1");
  // The metadata row outlives the invoice row, and without that row it counts as unpaid.
  exec("DELETE FROM faktury WHERE ksef_number = 'P-3'");
  EXPECT_EQ(paid("P-3"), "0");

  // A tab filtered by the mark is counted from a small index of its own.
  db::DbConnection conn(db_path());
  // The index is chosen while the statement is prepared, so the mark stands in the SQL as a
  // literal, where the planner can see its value.
  for (const std::string mark : {"1", "0"}) {
    SQLite::Statement plan(conn.db(), "EXPLAIN QUERY PLAN SELECT COUNT(*) FROM faktury_meta m WHERE m.typ = 'Subject2'"
                                      " AND m.permanent_storage_date >= '2025-01-01' AND m.paid = " + mark);
    ASSERT_TRUE(plan.executeStep());
    // Column 3 of a query plan row is its readable description, which names the index used. The
    // two names cannot be confused by find(), since "idx_faktury_meta_paid" is not a part of
    // "idx_faktury_meta_unpaid".
    const std::string detail = plan.getColumn(3).getString();
    EXPECT_NE(detail.find(mark == "1" ? "idx_faktury_meta_paid" : "idx_faktury_meta_unpaid"), std::string::npos) << detail;
  }
}

// A store of the versions that kept each flag with triggers of its own: those are replaced by
// the triggers that set both flags in one update, and the flags keep following the rows.
TEST_F(Schema, SeparateFlagTriggersOfAnOlderStoreAreReplaced) {
  // Both flag columns are already there, so this set-up has only the triggers to replace.
  exec(
      "CREATE TABLE faktury (ksef_number TEXT PRIMARY KEY, xml_data TEXT, typ TEXT, payment_status INTEGER DEFAULT 0);"
      "CREATE TABLE faktury_meta (ksef_number TEXT PRIMARY KEY, typ TEXT, permanent_storage_date TEXT, meta_json TEXT,"
      " nip TEXT, has_xml INTEGER NOT NULL DEFAULT 0, paid INTEGER NOT NULL DEFAULT 0);"
      "INSERT INTO faktury_meta VALUES ('F-1', 'Subject2', '2025-01-01', '{}', NULL, 0, 0);");
  const std::vector<std::string> old = {"faktury_meta_has_xml_on_meta", "faktury_meta_has_xml_on_insert",
                                        "faktury_meta_has_xml_on_delete", "faktury_meta_paid_on_meta",
                                        "faktury_meta_paid_on_insert",    "faktury_meta_paid_on_delete"};
  // The bodies do nothing, because only the names matter here: the set-up has to find and drop
  // these triggers by name.
  for (const std::string& name : old)
    exec("CREATE TRIGGER " + name + " AFTER INSERT ON faktury_meta BEGIN SELECT 1; END");
  db::init_app_data();
  for (const std::string& name : old)
    EXPECT_EQ(raw("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = '" + name + "'"), "0") << name;

  // Joins the two flags into one text, has_xml first: "10" is an invoice with its XML stored but
  // not paid.
  const auto flags = [this](const std::string& number) {
    return raw("SELECT has_xml || paid FROM faktury_meta WHERE ksef_number = '" + number + "'");
  };
  db::save_invoice_to_db("F-1", "<Faktura/>", "2");
  EXPECT_EQ(flags("F-1"), "10");
  db::toggle_payment_status("F-1");
  EXPECT_EQ(flags("F-1"), "11");
  db::save_faktura_meta("F-1", "Subject2", "2025-01-02", json::object());
  EXPECT_EQ(flags("F-1"), "11") << "metadata saved again reads both flags from the row";
  // One deletion must lower both flags, from "11" to "00".
  exec("DELETE FROM faktury WHERE ksef_number = 'F-1'");
  EXPECT_EQ(flags("F-1"), "00");
}

TEST_F(Schema, ThirdPartyRowsAreRefiledByTheStoredNip) {
  db::init_app_data();
  // The last number starts with eleven digits whose first ten equal the NIP stored below. It must
  // still count as another company's, so comparing only the first ten characters would file it
  // wrongly.
  for (const char* n : {"1234567890-20250101-AAAA-01", "9999999999-20250101-BBBB-01", "12345678901-20250101-CCCC"})
    db::save_faktura_meta(n, "Subject3", std::nullopt, json::object());
  // Carries the stored NIP too, but under Subject4, which the refiling must leave alone.
  db::save_faktura_meta("1234567890-20250101-DDDD-01", "Subject4", std::nullopt, json::object());
  // The NIP is stored after the rows, so it takes another start to refile them: the stored NIP
  // before the hyphen gives Subject1, a different one Subject2.
  core::config_manager().save_ksef_credentials("1234567890", "token");
  db::init_app_data();
  EXPECT_EQ(typ("1234567890-20250101-AAAA-01"), "Subject1");
  EXPECT_EQ(typ("9999999999-20250101-BBBB-01"), "Subject2");
  EXPECT_EQ(typ("12345678901-20250101-CCCC"), "Subject2");
  EXPECT_EQ(typ("1234567890-20250101-DDDD-01"), "Subject4");
}

TEST_F(Schema, ClearingEmptiesEveryListedTable) {
  db::init_app_data();
  db::save_invoice_to_db("F-1", "<x/>", "1");
  db::save_faktura_meta("F-1", "1", std::nullopt, json::object());
  db::save_faktura_meta_hwm("1", "2025-01-01");
  db::toggle_supplier("1");
  db::toggle_odbiorca("2");
  exec("INSERT INTO dostawcy (nip, nazwa) VALUES ('1', 'A'); INSERT INTO odbiorcy (nip, nazwa) VALUES ('2', 'B')");
  exec("INSERT INTO contractors (nip, name) VALUES ('1', 'A'); INSERT INTO products (name) VALUES ('P')");
  // The template and the draft come first because the item and the usage row refer to their ids.
  const std::int64_t template_id = db::create_invoice_template("Szablon", json::object());
  const std::int64_t draft = db::create_draft_invoice(dbtest::draft_fields("FV/2026/0001"));
  db::create_invoice_item(draft, 1, dbtest::draft_item("a", 1, 1));
  db::track_invoice_template_usage(template_id, draft);
  // A draft marked as sent has to be cleared like the others.
  db::mark_draft_as_sent(draft, "1234567890-20261218-AB");
  core::config_manager().set_invoice_counter("FV/2026/", 1);
  // The order is part of the check. Usages stand before templates and items before drafts, so rows
  // go before those they refer to. The tab counts come last, since deleting from faktury changes
  // them.
  EXPECT_EQ(db::cleared_tables(),
            (std::vector<std::string_view>{"invoice_template_usages", "invoice_templates", "invoice_items",
                                           "invoices_draft", "contractors", "faktury_export_hwm", "faktury_meta_hwm",
                                           "faktury_meta", "selected_odbiorcy", "selected_suppliers", "odbiorcy",
                                           "dostawcy", "faktury_extract", "faktury", "faktury_tab_counts"}));
  db::clear_database_tables();
  for (const auto table : db::cleared_tables())
    EXPECT_EQ(raw("SELECT COUNT(*) FROM " + std::string(table)), "0") << table;
  EXPECT_EQ(raw("SELECT COUNT(*) FROM products"), "1") << "the product catalogue stays";
  EXPECT_EQ(core::config_manager().get_invoice_counters(), (json{{"FV/2026/", 1}})) << "the counters stay";
}

TEST_F(Schema, NewKeyClearsTheEncryptedValuesOfTheOldOne) {
  db::init_app_data();
  db::save_invoice_to_db("F-1", "<secret/>", "1");
  db::save_faktura_meta("F-1", "1", std::nullopt, json{{"sellerNip", "1234567890"}});
  // These two rows bypass the store. F-3 was never encrypted, yet its "enc:" prefix gets it
  // emptied below, while the plain text of F-2 is kept.
  exec("INSERT INTO faktury (ksef_number, xml_data, typ) VALUES ('F-2', '<plain/>', '1'), ('F-3', 'enc:lower', '1')");
  const std::int64_t draft = db::create_draft_invoice(dbtest::draft_fields("FV/2026/0001"));
  db::create_invoice_item(draft, 1, dbtest::draft_item("Usługa", 1, 1));
  db::update_draft_ksef_state(draft, {{"ksef_sent_xml", "<Faktura/>"}, {"ksef_upo_xml", "<UPO/>"}});
  db::add_contractor({.nip = "5265877635", .name = "Tajna Sp. z o.o.", .email = "a@b.pl", .notes = "plain"});

  // Must be registered before the ConfigManager below is built, since its constructor finds the
  // unusable key and runs the clean-up. The hook is global, so it is taken off again right after,
  // before it can act in another test.
  db::register_stale_database_cleanup();
  testsupport::write_file(root / ".secret_key", "0123456789");
  const core::ConfigManager repaired({root.path(), false, {}, root.path()});
  core::set_stale_database_cleanup(nullptr);
  // Without a new key no clean-up would have run, and the checks below would prove nothing.
  ASSERT_TRUE(repaired.key_regenerated());

  EXPECT_EQ(raw("SELECT xml_data FROM faktury WHERE ksef_number = 'F-1'"), "");
  EXPECT_EQ(raw("SELECT xml_data FROM faktury WHERE ksef_number = 'F-3'"), "");
  EXPECT_EQ(raw("SELECT meta_json FROM faktury_meta"), "");
  // This column was filled from sellerNip when the metadata was saved, and it keeps the NIP
  // although the JSON beside it is emptied.
  EXPECT_EQ(raw("SELECT nip FROM faktury_meta"), "1234567890");
  EXPECT_EQ(raw("SELECT xml_data FROM faktury WHERE ksef_number = 'F-2'"), "<plain/>");
  // In SQL, joining with NULL gives NULL, so this result also shows that name and email became
  // empty texts, not NULL.
  EXPECT_EQ(raw("SELECT name || '|' || email || '|' || nip || '|' || notes FROM contractors"), "||5265877635|plain");
  for (const char* column : {"seller_name", "buyer_name", "payload_json", "ksef_sent_xml", "ksef_upo_xml"})
    EXPECT_EQ(raw(std::string("SELECT ") + column + " FROM invoices_draft"), "") << column;
  EXPECT_EQ(raw("SELECT invoice_number FROM invoices_draft"), "FV/2026/0001");
  EXPECT_EQ(raw("SELECT description FROM invoice_items"), "");
}

// A draft table of the first versions: no KSeF columns, no payload, items without VAT types.
TEST_F(Schema, OlderDraftTablesGainTheirColumnsWithTheirRowsKept) {
  // The first row of an AUTOINCREMENT table gets id 1, which is the invoice_id the item uses and
  // the id read below.
  exec(
      "CREATE TABLE invoices_draft (id INTEGER PRIMARY KEY AUTOINCREMENT, nip_seller TEXT NOT NULL,"
      " seller_name TEXT NOT NULL, seller_address_country TEXT DEFAULT 'PL', seller_address_line1 TEXT NOT NULL,"
      " seller_address_line2 TEXT, seller_email TEXT, seller_phone TEXT, invoice_number TEXT UNIQUE,"
      " invoice_type TEXT NOT NULL, issue_date DATE NOT NULL, issue_place TEXT, delivery_date DATE, due_date DATE,"
      " payment_method TEXT, payment_date DATE, bank_account TEXT, currency TEXT DEFAULT 'PLN',"
      " buyer_nip TEXT NOT NULL, buyer_name TEXT NOT NULL, buyer_address_country TEXT, buyer_address_line1 TEXT,"
      " buyer_address_line2 TEXT, buyer_email TEXT, buyer_phone TEXT, notes TEXT, total_net_amount REAL DEFAULT 0,"
      " total_vat_amount REAL DEFAULT 0, total_gross_amount REAL DEFAULT 0, p_16_cash_method TEXT DEFAULT '2',"
      " p_17_self_billing TEXT DEFAULT '2', p_18_reverse_charge TEXT DEFAULT '2', p_18a_split_payment TEXT DEFAULT '2',"
      " p_19_tax_exemption TEXT DEFAULT '2', p_19a_exemption_basis TEXT, p_22_new_transport TEXT DEFAULT '2',"
      " p_23_simplified_procedure TEXT DEFAULT '2', p_margin_procedure TEXT DEFAULT '2', p_margin_type TEXT,"
      " status TEXT DEFAULT 'draft', created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,"
      " updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP);"
      "INSERT INTO invoices_draft (nip_seller, seller_name, seller_address_line1, invoice_number, invoice_type,"
      " issue_date, buyer_nip, buyer_name, notes) VALUES ('1', 'Stary', 'Adres', 'FV/1/2020', 'FA', '2020-01-01', '',"
      " 'Kupiec', 'Uwagi');"
      "CREATE TABLE invoice_items (id INTEGER PRIMARY KEY AUTOINCREMENT, invoice_id INTEGER NOT NULL,"
      " line_number INTEGER NOT NULL, description TEXT, product_code TEXT, gtin TEXT, pkwiu TEXT, unit TEXT,"
      " quantity REAL, unit_price_net REAL, unit_price_gross REAL, discount REAL, net_amount REAL, gross_amount REAL,"
      " vat_amount REAL, vat_rate REAL, gtu TEXT, procedure_code TEXT,"
      " created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,"
      " FOREIGN KEY (invoice_id) REFERENCES invoices_draft(id) ON DELETE CASCADE);"
      "INSERT INTO invoice_items (invoice_id, line_number, description, quantity, net_amount) VALUES (1, 1, 'Stara', 2, 10)");
  // The second run must notice the columns added by the first, since SQLite refuses to add a
  // column whose name is taken.
  db::init_app_data();
  db::init_app_data();

  const auto draft = db::get_draft_invoice_by_id(1);
  ASSERT_TRUE(draft);
  EXPECT_EQ((*draft)["notes"], "Uwagi");
  EXPECT_TRUE(draft->contains("ksef_send_status"));
  EXPECT_TRUE(draft->contains("third_phone_3"));
  EXPECT_TRUE(draft->contains("ksef_sent_xml"));
  const auto items = db::get_draft_items(1);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["stan_przed"], 0);
  // The old item has no unit price, so it is worked out from the net amount and the quantity: 10 /
  // 2 = 5.0.
  EXPECT_EQ(items[0]["unit_price_net_effective"], 5.0);
  EXPECT_TRUE(db::update_draft_invoice(1, {{"issue_place", "Kraków"}, {"notes", "Nowe"}}));
  EXPECT_EQ((*db::get_draft_invoice_by_id(1))["issue_place"], "Kraków");
  EXPECT_EQ(db::get_all_draft_invoices().size(), 1u);
  // Comes last because a draft in the "sending" state refuses deletion, as the next line expects.
  EXPECT_TRUE(db::update_draft_ksef_state(1, {{"ksef_send_status", "sending"}}));
  EXPECT_FALSE(db::delete_draft_invoice(1));
}

// SQLite can create a missing file on opening, so the test checks the disk as well as the result:
// the clean-up must not leave an empty database behind.
TEST_F(Schema, StaleCleanupSkipsAMissingDatabase) {
  EXPECT_FALSE(db::clear_stale_encrypted_values(db_path()));
  EXPECT_FALSE(std::filesystem::exists(db_path()));
}

}  // namespace

namespace {

class TabCounts : public dbtest::StoreTest {
 protected:
  // Writes the counts as one line such as "1=3 2=1". The inner query sorts by typ, so that the
  // text does not depend on the order of the rows in the table.
  std::string counts() { return raw("SELECT group_concat(typ || '=' || n, ' ') FROM (SELECT * FROM faktury_tab_counts ORDER BY typ)"); }
};

TEST_F(TabCounts, KeptWithEveryWriteOfFakturyAndCountedAfreshAtStart) {
  for (const char* n : {"A", "B", "C"}) db::save_invoice_to_db(n, "<x/>", "1");
  db::save_invoice_to_db("D", "<x/>", "2");
  // Had this save moved A to the other tab, the counts would be "1=2 2=2" instead of "1=3 2=1".
  db::save_invoice_to_db("A", "<y/>", "2");  // kept as it was
  EXPECT_EQ(counts(), "1=3 2=1");
  // Plain SQL goes past the store functions, so the database itself has to keep the counts. Losing
  // B leaves tab 1 with two, and moving C leaves it with one and gives tab 4 its first.
  exec("DELETE FROM faktury WHERE ksef_number = 'B'");
  exec("UPDATE faktury SET typ = '4' WHERE ksef_number = 'C'");
  EXPECT_EQ(counts(), "1=1 2=1 4=1");
  // False counts that no write to faktury would put right; only a fresh count at the start brings
  // back the true ones.
  exec("UPDATE faktury_tab_counts SET n = 99");
  db::init_app_data();
  EXPECT_EQ(counts(), "1=1 2=1 4=1");
  db::clear_database_tables();
  EXPECT_EQ(raw("SELECT COUNT(*) FROM faktury_tab_counts WHERE n <> 0"), "0");
}

}  // namespace

namespace {

// The list's counts come from faktury_meta_day_counts: after any write they must equal what
// counting the metadata rows gives, for every subject, payment mark and window start.
class DayCounts : public dbtest::StoreTest {
 protected:
  // Makes 36 comparisons: three subjects, three payment filters and four window starts. `when`
  // names the stage of the test in a failure message.
  void expect_counts_match(const std::string& when) {
    for (const char* subject : {"Subject1", "Subject2", "Subject3"})
      for (const char* mark : {"", " AND paid = 0", " AND paid = 1"})
        for (const char* start : {"", "2025-01-01", "2025-01-02", "2025-02-01"}) {
          std::string rows = std::string("SELECT COUNT(*) FROM faktury_meta WHERE typ = '") + subject + "'" + mark;
          // SUM over no rows is NULL where COUNT gives 0, so COALESCE makes the two comparable.
          std::string days = std::string("SELECT COALESCE(SUM(n), 0) FROM faktury_meta_day_counts WHERE typ = '") + subject + "'" + mark;
          // An empty start leaves the date condition out. Rows without a date are counted only
          // then, because NULL is never >= a date.
          if (*start) {
            // Dates are compared as text: "2025-01-01T23:59:59" sorts after "2025-01-01" but
            // before "2025-01-02", so a full timestamp falls on the same side of a window start as
            // its day.
            rows += std::string(" AND permanent_storage_date >= '") + start + "'";
            days += std::string(" AND day >= '") + start + "'";
          }
          EXPECT_EQ(raw(days), raw(rows)) << when << ": " << rows;
        }
  }
};

TEST_F(DayCounts, FollowEveryWriteOfTheMetadataAndThePaymentMarksAndAreCountedAfreshAtStart) {
  // D-1 and D-2 lie on either side of midnight, so a window from 2025-01-02 must take D-2 and
  // leave D-1 out.
  db::save_faktura_meta("D-1", "Subject1", "2025-01-01T23:59:59.000000+00:00", json::object());
  db::save_faktura_meta("D-2", "Subject1", "2025-01-02T00:00:00+00:00", json::object());
  db::save_faktura_meta("D-3", "Subject2", std::nullopt, json::object());
  db::save_faktura_meta("D-4", "Subject2", "2025-02-01", json::object());
  db::save_faktura_meta("D-5", "Subject1", "2024-12-31", json::object());
  expect_counts_match("inserted");
  db::save_invoice_to_db("D-1", "<x/>", "1");
  db::toggle_payment_status("D-1");
  db::save_invoice_to_db("D-4", "<x/>", "2");
  // Three toggles take D-4 through paid and unpaid and back to paid, so its count has to move in
  // both directions.
  db::toggle_payment_status("D-4");
  db::toggle_payment_status("D-4");
  db::toggle_payment_status("D-4");
  expect_counts_match("marked paid");
  // Saved again: the row is replaced, under another subject and day, keeping its mark.
  db::save_faktura_meta("D-1", "Subject2", "2025-02-01", json::object());
  // D-3 had no date until now, so it has to leave the undated count and join that of its day.
  db::save_faktura_meta("D-3", "Subject2", "2025-01-02", json::object());
  expect_counts_match("saved again");
  // The XML before its metadata (a package lists both): the mark is read when the row comes.
  db::save_invoice_to_db("D-6", "<x/>", "3");
  db::toggle_payment_status("D-6");
  db::save_faktura_meta("D-6", "Subject3", "2025-01-05", json::object());
  expect_counts_match("XML first");
  // D-4 was paid. Its metadata row stays but loses the mark, so it moves from the paid count to
  // the unpaid one.
  exec("DELETE FROM faktury WHERE ksef_number = 'D-4'");
  // Each of the next statements changes one thing the counts depend on: the subject, the date
  // (here back to none), and the existence of the row.
  exec("UPDATE faktury_meta SET typ = 'Subject3' WHERE ksef_number = 'D-2'");
  exec("UPDATE faktury_meta SET permanent_storage_date = NULL WHERE ksef_number = 'D-5'");
  exec("DELETE FROM faktury_meta WHERE ksef_number = 'D-3'");
  expect_counts_match("deleted and refiled");
  exec("UPDATE faktury_meta_day_counts SET n = 99");
  db::init_app_data();
  expect_counts_match("after a start");
  db::clear_database_tables();
  // Passes whether clearing removes the count rows or leaves them at zero.
  EXPECT_EQ(raw("SELECT COUNT(*) FROM faktury_meta_day_counts WHERE n <> 0"), "0");
}

}  // namespace
