#include "db/schema.h"

#include <gtest/gtest.h>

#include "db/contractor_store.h"
#include "db/db_crypto.h"
#include "db/invoice_store.h"
#include "db/meta_store.h"
#include "db/selection_store.h"
#include "db/stale_crypto.h"
#include "db_fixture.h"

namespace {

using nlohmann::json;

class Schema : public dbtest::DbTest {
 protected:
  std::string typ(const std::string& number) {
    return raw("SELECT typ FROM faktury_meta WHERE ksef_number = '" + number + "'");
  }
};

TEST_F(Schema, SetUpIsIdempotentAndCreatesTheTablesInStartOrder) {
  db::init_app_data();
  db::init_app_data();
  std::vector<std::string> names;
  for (const auto& step : db::init_steps()) names.emplace_back(step.table);
  EXPECT_EQ(names, (std::vector<std::string>{"faktury", "selected_suppliers", "dostawcy", "odbiorcy", "faktury_meta",
                                             "selected_odbiorcy", "contractors", "products", "faktury_extract"}));
  for (const char* table : {"faktury", "selected_suppliers", "dostawcy", "odbiorcy", "faktury_meta", "faktury_meta_hwm",
                            "selected_odbiorcy", "contractors", "products", "faktury_extract"})
    EXPECT_EQ(raw(std::string("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '") + table + "'"), "1")
        << table;
  for (const char* index : {"idx_faktury_typ", "idx_faktury_meta_typ_date", "idx_faktury_meta_nip"})
    EXPECT_EQ(raw(std::string("SELECT COUNT(*) FROM sqlite_master WHERE name = '") + index + "'"), "1") << index;
  EXPECT_EQ(raw("PRAGMA foreign_keys"), "1");
}

// The layout of the oldest versions: no payment marks, no dates or NIPs in the metadata, and
// tab numbers instead of subject types.
TEST_F(Schema, OlderLayoutIsMigratedWithItsRowsKept) {
  exec(
      "CREATE TABLE faktury (ksef_number TEXT PRIMARY KEY, xml_data TEXT, typ TEXT);"
      "INSERT INTO faktury VALUES ('F-1', '<plain/>', '2');"
      "CREATE TABLE faktury_meta (ksef_number TEXT PRIMARY KEY, typ TEXT, meta_json TEXT);"
      "INSERT INTO faktury_meta VALUES ('M-1', '1', '{}'), ('M-2', '2', '{}'), ('M-3', '4', '{}'), ('M-4', 'Subject3', '{}');"
      "CREATE TABLE faktury_meta_hwm (typ TEXT PRIMARY KEY, hwm_date TEXT);"
      "INSERT INTO faktury_meta_hwm VALUES ('1', '2024-01-01'), ('2', '2023-01-01'), ('Subject2', '2025-01-01');");
  db::init_app_data();

  EXPECT_EQ(db::get_invoice_from_db("F-1"), "<plain/>");
  EXPECT_EQ(db::toggle_payment_status("F-1"), 1);
  EXPECT_EQ(typ("M-1"), "Subject1");
  EXPECT_EQ(typ("M-2"), "Subject2");
  EXPECT_EQ(typ("M-3"), "Subject4");
  EXPECT_EQ(typ("M-4"), "Subject3") << "no stored NIP: nothing is reclassified";
  EXPECT_EQ(db::get_last_hwm_date("Subject1"), "2024-01-01");
  EXPECT_EQ(db::get_last_hwm_date("Subject2"), "2025-01-01") << "the checkpoint under the new name wins";
  EXPECT_EQ(raw("SELECT COUNT(*) FROM faktury_meta_hwm"), "2");
  db::save_faktura_meta("M-5", "Subject1", "2025-01-01", json{{"nip", "1"}});
  EXPECT_EQ(raw("SELECT nip FROM faktury_meta WHERE ksef_number = 'M-5'"), "1");
}

TEST_F(Schema, ThirdPartyRowsAreRefiledByTheStoredNip) {
  db::init_app_data();
  for (const char* n : {"1234567890-20250101-AAAA-01", "9999999999-20250101-BBBB-01", "12345678901-20250101-CCCC"})
    db::save_faktura_meta(n, "Subject3", std::nullopt, json::object());
  db::save_faktura_meta("1234567890-20250101-DDDD-01", "Subject4", std::nullopt, json::object());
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
  EXPECT_EQ(db::cleared_tables(), (std::vector<std::string_view>{"contractors", "faktury_meta_hwm", "faktury_meta",
                                                                 "selected_odbiorcy", "selected_suppliers", "odbiorcy",
                                                                 "dostawcy", "faktury_extract", "faktury",
                                                                 "faktury_tab_counts"}));
  db::clear_database_tables();
  for (const auto table : db::cleared_tables())
    EXPECT_EQ(raw("SELECT COUNT(*) FROM " + std::string(table)), "0") << table;
  EXPECT_EQ(raw("SELECT COUNT(*) FROM products"), "1") << "the product catalogue stays";
}

TEST_F(Schema, NewKeyClearsTheEncryptedValuesOfTheOldOne) {
  db::init_app_data();
  db::save_invoice_to_db("F-1", "<secret/>", "1");
  db::save_faktura_meta("F-1", "1", std::nullopt, json{{"sellerNip", "1234567890"}});
  exec("INSERT INTO faktury (ksef_number, xml_data, typ) VALUES ('F-2', '<plain/>', '1'), ('F-3', 'enc:lower', '1')");
  db::add_contractor({.nip = "5265877635", .name = "Tajna Sp. z o.o.", .email = "a@b.pl", .notes = "plain"});

  db::register_stale_database_cleanup();
  testsupport::write_file(root / ".secret_key", "0123456789");
  const core::ConfigManager repaired({root.path(), false, {}, root.path()});
  core::set_stale_database_cleanup(nullptr);
  ASSERT_TRUE(repaired.key_regenerated());

  EXPECT_EQ(raw("SELECT xml_data FROM faktury WHERE ksef_number = 'F-1'"), "");
  EXPECT_EQ(raw("SELECT xml_data FROM faktury WHERE ksef_number = 'F-3'"), "");
  EXPECT_EQ(raw("SELECT meta_json FROM faktury_meta"), "");
  EXPECT_EQ(raw("SELECT nip FROM faktury_meta"), "1234567890");
  EXPECT_EQ(raw("SELECT xml_data FROM faktury WHERE ksef_number = 'F-2'"), "<plain/>");
  EXPECT_EQ(raw("SELECT name || '|' || email || '|' || nip || '|' || notes FROM contractors"), "||5265877635|plain");
}

TEST_F(Schema, StaleCleanupSkipsAMissingDatabase) {
  EXPECT_FALSE(db::clear_stale_encrypted_values(db_path()));
  EXPECT_FALSE(std::filesystem::exists(db_path()));
}

}  // namespace

namespace {

class TabCounts : public dbtest::StoreTest {
 protected:
  std::string counts() { return raw("SELECT group_concat(typ || '=' || n, ' ') FROM (SELECT * FROM faktury_tab_counts ORDER BY typ)"); }
};

TEST_F(TabCounts, KeptWithEveryWriteOfFakturyAndCountedAfreshAtStart) {
  for (const char* n : {"A", "B", "C"}) db::save_invoice_to_db(n, "<x/>", "1");
  db::save_invoice_to_db("D", "<x/>", "2");
  db::save_invoice_to_db("A", "<y/>", "2");  // kept as it was
  EXPECT_EQ(counts(), "1=3 2=1");
  exec("DELETE FROM faktury WHERE ksef_number = 'B'");
  exec("UPDATE faktury SET typ = '4' WHERE ksef_number = 'C'");
  EXPECT_EQ(counts(), "1=1 2=1 4=1");
  exec("UPDATE faktury_tab_counts SET n = 99");
  db::init_app_data();
  EXPECT_EQ(counts(), "1=1 2=1 4=1");
  db::clear_database_tables();
  EXPECT_EQ(raw("SELECT COUNT(*) FROM faktury_tab_counts WHERE n <> 0"), "0");
}

}  // namespace
