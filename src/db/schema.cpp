#include "db/schema.h"

#include <utility>

#include "db/connection.h"
#include "db/contractor_store.h"
#include "db/drafts.h"
#include "db/export_store.h"
#include "db/invoice_templates.h"
#include "db/meta_store.h"
#include "db/product_store.h"
#include "db/report_extract_store.h"

namespace db {
namespace {

// One set-up step: its statements in one transaction on their own connection.
void run_step(const char* sql) {
  with_db([&](SQLite::Database& db) {
    SQLite::Transaction tx(db);
    db.exec(sql);
    tx.commit();
  });
}

const std::vector<TableInit> INIT_STEPS = {
    {"faktury", init_faktury_table},
    {"selected_suppliers", init_selected_suppliers_table},
    {"dostawcy", init_dostawcy_table},
    {"odbiorcy", init_odbiorcy_table},
    {"faktury_meta", init_faktury_meta_table},
    {"selected_odbiorcy", init_selected_odbiorcy_table},
    {"invoices_draft", init_invoices_draft_table},
    {"invoice_items", init_invoice_items_table},
    {"contractors", init_contractors_table},
    {"invoice_templates", init_invoice_templates_table},
    {"products", init_products_table},
    {"faktury_export_hwm", init_faktury_export_hwm_table},
    {"faktury_extract", init_faktury_extract_table},
};

// The product catalogue is not cleared.
const std::vector<std::string_view> CLEARED_TABLES = {
    "invoice_template_usages", "invoice_templates", "invoice_items", "invoices_draft", "contractors",
    "faktury_export_hwm",      "faktury_meta_hwm",  "faktury_meta",      "selected_odbiorcy", "selected_suppliers",
    "odbiorcy",                "dostawcy",          "faktury_extract",   "faktury",           "faktury_tab_counts",
};

bool has_column(SQLite::Database& db, std::string_view table, std::string_view column) {
  SQLite::Statement query(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
  query.bind(1, std::string(table));
  query.bind(2, std::string(column));
  return query.executeStep();
}

}  // namespace

void add_column_if_missing(SQLite::Database& db, std::string_view table, std::string_view column,
                           std::string_view definition) {
  if (has_column(db, table, column)) return;
  db.exec("ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " + std::string(definition));
}

namespace {

// faktury_tab_counts holds the number of faktury rows of each tab, kept by triggers, so that the
// dashboard's counters are lookups rather than counts over every row. It is counted afresh at
// every start, which also mends it should a write ever have gone around the triggers.
const char* const TAB_COUNT_TRIGGERS[] = {
    "CREATE TRIGGER IF NOT EXISTS faktury_tab_counts_on_insert AFTER INSERT ON faktury WHEN NEW.typ IS NOT NULL BEGIN"
    " INSERT INTO faktury_tab_counts (typ, n) VALUES (NEW.typ, 1) ON CONFLICT (typ) DO UPDATE SET n = n + 1; END",
    "CREATE TRIGGER IF NOT EXISTS faktury_tab_counts_on_delete AFTER DELETE ON faktury BEGIN"
    " UPDATE faktury_tab_counts SET n = n - 1 WHERE typ = OLD.typ; END",
    "CREATE TRIGGER IF NOT EXISTS faktury_tab_counts_on_update AFTER UPDATE OF typ ON faktury BEGIN"
    " UPDATE faktury_tab_counts SET n = n - 1 WHERE typ = OLD.typ;"
    " INSERT INTO faktury_tab_counts (typ, n) SELECT NEW.typ, 1 WHERE NEW.typ IS NOT NULL"
    " ON CONFLICT (typ) DO UPDATE SET n = n + 1; END",
};

void add_tab_counts(SQLite::Database& db) {
  db.exec("CREATE TABLE IF NOT EXISTS faktury_tab_counts (typ TEXT PRIMARY KEY, n INTEGER NOT NULL)");
  for (const char* trigger : TAB_COUNT_TRIGGERS) db.exec(trigger);
  db.exec("DELETE FROM faktury_tab_counts");
  db.exec("INSERT INTO faktury_tab_counts (typ, n) SELECT typ, COUNT(*) FROM faktury WHERE typ IS NOT NULL GROUP BY typ");
}

}  // namespace

void init_faktury_table() {
  with_db([](SQLite::Database& db) {
    SQLite::Transaction tx(db);
    db.exec(
        "CREATE TABLE IF NOT EXISTS faktury ("
        " ksef_number TEXT PRIMARY KEY, xml_data TEXT, typ TEXT, payment_status INTEGER DEFAULT 0)");
    add_column_if_missing(db, "faktury", "payment_status", "INTEGER DEFAULT 0");
    db.exec("CREATE INDEX IF NOT EXISTS idx_faktury_typ ON faktury(typ)");
    // Lets the reports list a tab's numbers and payment marks from the index alone: in the
    // table every row is mostly its document, and the mark lies behind it.
    db.exec("CREATE INDEX IF NOT EXISTS idx_faktury_typ_number_status ON faktury(typ, ksef_number, payment_status)");
    add_tab_counts(db);
    tx.commit();
  });
}

void init_selected_suppliers_table() { run_step("CREATE TABLE IF NOT EXISTS selected_suppliers (nip TEXT PRIMARY KEY)"); }

void init_selected_odbiorcy_table() { run_step("CREATE TABLE IF NOT EXISTS selected_odbiorcy (nip TEXT PRIMARY KEY)"); }

void init_dostawcy_table() {
  run_step(
      "CREATE TABLE IF NOT EXISTS dostawcy ("
      " nip TEXT PRIMARY KEY, nazwa TEXT, data_dodania TIMESTAMP DEFAULT CURRENT_TIMESTAMP)");
}

void init_odbiorcy_table() {
  run_step(
      "CREATE TABLE IF NOT EXISTS odbiorcy ("
      " nip TEXT PRIMARY KEY, nazwa TEXT, data_dodania TIMESTAMP DEFAULT CURRENT_TIMESTAMP)");
}

namespace {

// has_xml tells whether a faktury row exists for the metadata row, and paid whether that row is
// marked as paid (an invoice without its XML has no mark and counts as to be paid). Triggers keep
// both, so that the rows without XML are found through a small partial index instead of a join
// over every metadata row of the tab, and the dashboard filters a whole tab by payment through an
// index. Each write sets both flags in one update: a metadata row is large, and every update
// writes it whole.
const char* const FLAG_TRIGGERS[] = {
    "CREATE TRIGGER IF NOT EXISTS faktury_meta_flags_on_meta AFTER INSERT ON faktury_meta BEGIN"
    " UPDATE faktury_meta SET has_xml = EXISTS (SELECT 1 FROM faktury WHERE ksef_number = NEW.ksef_number),"
    " paid = EXISTS (SELECT 1 FROM faktury WHERE ksef_number = NEW.ksef_number AND payment_status = 1)"
    " WHERE rowid = NEW.rowid; END",
    "CREATE TRIGGER IF NOT EXISTS faktury_meta_flags_on_insert AFTER INSERT ON faktury BEGIN"
    " UPDATE faktury_meta SET has_xml = 1, paid = (COALESCE(NEW.payment_status, 0) = 1)"
    " WHERE ksef_number = NEW.ksef_number; END",
    "CREATE TRIGGER IF NOT EXISTS faktury_meta_flags_on_delete AFTER DELETE ON faktury BEGIN"
    " UPDATE faktury_meta SET has_xml = 0, paid = 0 WHERE ksef_number = OLD.ksef_number; END",
    "CREATE TRIGGER IF NOT EXISTS faktury_meta_paid_on_update AFTER UPDATE OF payment_status, ksef_number ON faktury BEGIN"
    " UPDATE faktury_meta SET paid = 0 WHERE ksef_number = OLD.ksef_number;"
    " UPDATE faktury_meta SET paid = (COALESCE(NEW.payment_status, 0) = 1) WHERE ksef_number = NEW.ksef_number; END",
};

// The triggers of older versions, which kept each flag on its own.
const char* const SEPARATE_FLAG_TRIGGERS[] = {
    "faktury_meta_has_xml_on_meta", "faktury_meta_has_xml_on_insert", "faktury_meta_has_xml_on_delete",
    "faktury_meta_paid_on_meta",    "faktury_meta_paid_on_insert",    "faktury_meta_paid_on_delete",
};

// A flag column of faktury_meta, filled once by `fill` when the column is new (a store of an
// older version).
void add_flag(SQLite::Database& db, const char* column, const char* fill) {
  const bool existed = has_column(db, "faktury_meta", column);
  add_column_if_missing(db, "faktury_meta", column, "INTEGER NOT NULL DEFAULT 0");
  if (!existed) db.exec(fill);
}

void add_flags(SQLite::Database& db) {
  add_flag(db, "has_xml",
           "UPDATE faktury_meta SET has_xml = EXISTS (SELECT 1 FROM faktury f WHERE f.ksef_number = faktury_meta.ksef_number)");
  add_flag(db, "paid",
           "UPDATE faktury_meta SET paid = EXISTS (SELECT 1 FROM faktury f WHERE f.ksef_number = faktury_meta.ksef_number"
           " AND f.payment_status = 1)");
  for (const char* old : SEPARATE_FLAG_TRIGGERS) db.exec(std::string("DROP TRIGGER IF EXISTS ") + old);
  for (const char* trigger : FLAG_TRIGGERS) db.exec(trigger);
  db.exec("DROP INDEX IF EXISTS idx_faktury_meta_typ_number");
  db.exec(
      "CREATE INDEX IF NOT EXISTS idx_faktury_meta_missing_xml ON faktury_meta(typ, permanent_storage_date)"
      " WHERE has_xml = 0");
  // One small index per mark, so that a filtered tab is counted and paged from the index alone
  // (and the query of rows without XML keeps its own index).
  db.exec("CREATE INDEX IF NOT EXISTS idx_faktury_meta_paid ON faktury_meta(typ, permanent_storage_date) WHERE paid = 1");
  db.exec("CREATE INDEX IF NOT EXISTS idx_faktury_meta_unpaid ON faktury_meta(typ, permanent_storage_date) WHERE paid = 0");
}

// faktury_meta_day_counts holds the number of metadata rows of each subject, payment mark and
// storage day, kept by triggers, so that a list's counts add up a few hundred days instead of
// walking an index entry per invoice. The day is the first ten characters of the storage date
// ("" without one): a date is on or after a YYYY-MM-DD start exactly when its day is. Saving
// metadata replaces the row, which fires no delete trigger, hence the count taken away before
// each insert. It is counted afresh at every start, which also mends it should a write ever have
// gone around the triggers.
std::string meta_day(const std::string& row) {
  return "COALESCE(substr(" + row + ".permanent_storage_date, 1, 10), '')";
}

// Adds `delta` to the count of the row's subject, mark and day (a row without subject counts nowhere).
std::string add_to_day_count(const std::string& row, const char* delta, const std::string& from = "") {
  return " INSERT INTO faktury_meta_day_counts (typ, paid, day, n) SELECT " + row + ".typ, " + row + ".paid, " +
         meta_day(row) + ", " + delta + from + " WHERE " + row + ".typ IS NOT NULL" +
         (from.empty() ? "" : " AND o.ksef_number = NEW.ksef_number") +
         " ON CONFLICT (typ, paid, day) DO UPDATE SET n = n + excluded.n;";
}

void add_day_counts(SQLite::Database& db) {
  db.exec(
      "CREATE TABLE IF NOT EXISTS faktury_meta_day_counts (typ TEXT NOT NULL, paid INTEGER NOT NULL, day TEXT NOT NULL,"
      " n INTEGER NOT NULL, PRIMARY KEY (typ, paid, day)) WITHOUT ROWID");
  const std::string triggers[] = {
      "CREATE TRIGGER IF NOT EXISTS faktury_meta_day_counts_on_replace BEFORE INSERT ON faktury_meta BEGIN" +
          add_to_day_count("o", "-1", " FROM faktury_meta o") + " END",
      "CREATE TRIGGER IF NOT EXISTS faktury_meta_day_counts_on_insert AFTER INSERT ON faktury_meta BEGIN" +
          add_to_day_count("NEW", "1") + " END",
      "CREATE TRIGGER IF NOT EXISTS faktury_meta_day_counts_on_delete AFTER DELETE ON faktury_meta BEGIN" +
          add_to_day_count("OLD", "-1") + " END",
      "CREATE TRIGGER IF NOT EXISTS faktury_meta_day_counts_on_update AFTER UPDATE OF typ, paid, permanent_storage_date"
      " ON faktury_meta BEGIN" + add_to_day_count("OLD", "-1") + add_to_day_count("NEW", "1") + " END",
  };
  for (const std::string& trigger : triggers) db.exec(trigger);
  db.exec("DELETE FROM faktury_meta_day_counts");
  // Counted from the two small indexes of the payment marks: the metadata rows themselves are
  // large, and reading them all made most of a start's time with a large store.
  const std::pair<const char*, const char*> marks[] = {{"0", "idx_faktury_meta_unpaid"}, {"1", "idx_faktury_meta_paid"}};
  for (const auto& [paid, index] : marks)
    db.exec(std::string("INSERT INTO faktury_meta_day_counts (typ, paid, day, n) SELECT m.typ, ") + paid + ", " +
            meta_day("m") + ", COUNT(*) FROM faktury_meta m INDEXED BY " + index + " WHERE m.paid = " + paid +
            " AND m.typ IS NOT NULL GROUP BY 1, 3");
}

}  // namespace

void init_faktury_meta_table() {
  with_db([](SQLite::Database& db) {
    SQLite::Transaction tx(db);
    db.exec(
        "CREATE TABLE IF NOT EXISTS faktury_meta ("
        " ksef_number TEXT PRIMARY KEY, typ TEXT, permanent_storage_date TEXT, meta_json TEXT, nip TEXT)");
    add_column_if_missing(db, "faktury_meta", "permanent_storage_date", "TEXT");
    add_column_if_missing(db, "faktury_meta", "nip", "TEXT");
    db.exec("CREATE TABLE IF NOT EXISTS faktury_meta_hwm (typ TEXT PRIMARY KEY, hwm_date TEXT)");
    for (const auto& [tab, subject] : META_SUBJECT_MAP) {
      SQLite::Statement meta(db, "UPDATE faktury_meta SET typ = ? WHERE typ = ?");
      meta.bind(1, subject);
      meta.bind(2, tab);
      meta.exec();
      // A checkpoint already stored under the subject name is the newer one; the legacy row
      // would otherwise collide with it on the primary key and stop the start.
      SQLite::Statement hwm(db, "UPDATE OR IGNORE faktury_meta_hwm SET typ = ? WHERE typ = ?");
      hwm.bind(1, subject);
      hwm.bind(2, tab);
      hwm.exec();
      SQLite::Statement leftover(db, "DELETE FROM faktury_meta_hwm WHERE typ = ?");
      leftover.bind(1, tab);
      leftover.exec();
    }
    db.exec("CREATE INDEX IF NOT EXISTS idx_faktury_meta_typ_date ON faktury_meta(typ, permanent_storage_date DESC)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_faktury_meta_nip ON faktury_meta(nip)");
    // The reports read every storage date of a tab by number from this index alone.
    db.exec("CREATE INDEX IF NOT EXISTS idx_faktury_meta_number_date ON faktury_meta(ksef_number, permanent_storage_date)");
    add_flags(db);
    add_day_counts(db);
    tx.commit();
  });
  reclassify_subject3_rows();
}

const std::vector<TableInit>& init_steps() { return INIT_STEPS; }

void init_app_data() {
  for (const auto& step : INIT_STEPS) step.init();
}

const std::vector<std::string_view>& cleared_tables() { return CLEARED_TABLES; }

void clear_database_tables() {
  with_db([](SQLite::Database& db) {
    SQLite::Transaction tx(db);
    for (const auto table : CLEARED_TABLES) db.exec("DELETE FROM " + std::string(table));
    tx.commit();
  });
}

}  // namespace db
