/*
 * Runs the SQL behind the dashboard and its lists. Operations that use the database open their own
 * connection through get_db_connection and close it on return. Those that write do so in a
 * transaction, which rolls back if an exception leaves before commit. Stored XML passes through
 * decrypt_value on its way out. No tables are created here, and apart from clear_all_tables the
 * operations expect theirs to exist.
 */
#include "web/invoice_db.h"

#include <cctype>
#include <cstdlib>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "core/config_manager.h"
#include "core/text.h"

namespace web::invoice_db {
namespace {

constexpr int BUSY_TIMEOUT_MS = 5000;

// "?, ?, ?" for n bound values.
std::string placeholders(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

bool table_exists(SQLite::Database& db, const std::string& name) {
  SQLite::Statement q(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  q.bind(1, name);
  return q.executeStep();
}

// Removes the NIP from table when present, adds it otherwise; true when it is present now.
// The table name comes only from this file's callers.
bool toggle_nip(const char* table, const std::string& nip) {
  auto db = get_db_connection();
  SQLite::Transaction tx(*db);
  SQLite::Statement del(*db, std::string("DELETE FROM ") + table + " WHERE nip = ?");
  del.bind(1, nip);
  // The delete doubles as the presence test: a count above 0 means the NIP was there and is now
  // gone, so no separate SELECT is needed.
  bool removed = del.exec() > 0;
  if (!removed) {
    SQLite::Statement ins(*db, std::string("INSERT INTO ") + table + " (nip) VALUES (?)");
    ins.bind(1, nip);
    ins.exec();
  }
  tx.commit();
  return !removed;
}

}  // namespace

// Runs again for every new connection, so a changed KSEF_DB_PATH takes effect at the next
// operation. A value that trims to nothing counts as unset.
std::string get_db_path() {
  if (const char* env = std::getenv("KSEF_DB_PATH")) {
    std::string path = core::trim(env);
    if (!path.empty()) return path;
  }
  return (core::config_manager().storage_dir() / "faktury.db").string();
}

std::unique_ptr<SQLite::Database> get_db_connection() {
  auto db = std::make_unique<SQLite::Database>(get_db_path(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                               BUSY_TIMEOUT_MS);
  // SQLite keeps this setting per connection, so it has to be repeated each time one is opened.
  db->exec("PRAGMA foreign_keys = ON");
  return db;
}

std::string decrypt_value(const std::string& stored) {
  if (stored.rfind("ENC:", 0) != 0) return stored;
  try {
    // The four characters of "ENC:" are cut off before decrypting. A failure is not reported: the
    // caller gets text that still starts with "ENC:".
    return core::config_manager().fernet().decrypt(std::string_view(stored).substr(4));
  } catch (const std::exception&) {
    return stored;
  }
}

// " 2 " gives "Subject2" and "SUBJECT3" gives "Subject3", while "subject5" fails both checks and
// keeps its own case.
std::string normalize_meta_subject_type(const std::string& value) {
  std::string v = core::trim(value);
  if (v.size() == 1 && v[0] >= '1' && v[0] <= '4') return "Subject" + v;
  if (v.size() == 8 && v[7] >= '1' && v[7] <= '4') {
    std::string head = v.substr(0, 7);
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head == "subject") return "Subject" + v.substr(7);
  }
  return v;
}

// A number without a faktury row is missing from both maps, and the rows come in no set order, so
// results must be looked up by number.
InvoiceBatch get_invoices_batch(const std::vector<std::string>& ksef_numbers) {
  InvoiceBatch out;
  if (ksef_numbers.empty()) return out;
  auto db = get_db_connection();
  // Each number takes one bound parameter, so the list has to stay within SQLite's limit on them.
  SQLite::Statement q(*db, "SELECT ksef_number, xml_data, payment_status FROM faktury WHERE ksef_number IN (" +
                               placeholders(ksef_numbers.size()) + ")");
  for (size_t i = 0; i < ksef_numbers.size(); ++i) q.bind(static_cast<int>(i + 1), ksef_numbers[i]);
  while (q.executeStep()) {
    std::string number = q.getColumn(0).getString();
    out.xml[number] = decrypt_value(q.getColumn(1).getString());
    out.payment_status[number] = q.getColumn(2).isNull() ? 0 : q.getColumn(2).getInt();
  }
  return out;
}

int toggle_payment_status(const std::string& ksef_number) {
  auto db = get_db_connection();
  SQLite::Transaction tx(*db);
  SQLite::Statement read(*db, "SELECT payment_status FROM faktury WHERE ksef_number = ?");
  read.bind(1, ksef_number);
  int current = 0;
  if (read.executeStep() && !read.getColumn(0).isNull()) current = read.getColumn(0).getInt();
  // Swaps 0 and 1, which holds as long as the column keeps to those two values. A NULL mark counts
  // as 0 and so becomes 1.
  int next = 1 - current;
  SQLite::Statement write(*db, "UPDATE faktury SET payment_status = ? WHERE ksef_number = ?");
  write.bind(1, next);
  write.bind(2, ksef_number);
  write.exec();
  tx.commit();
  return next;
}

bool toggle_supplier(const std::string& nip) { return toggle_nip("selected_suppliers", nip); }
bool toggle_odbiorca(const std::string& nip) { return toggle_nip("selected_odbiorcy", nip); }

std::vector<std::string> get_selected_suppliers() {
  auto db = get_db_connection();
  SQLite::Statement q(*db, "SELECT nip FROM selected_suppliers");
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(q.getColumn(0).getString());
  return out;
}

std::vector<std::pair<std::string, std::string>> get_all_dostawcy() {
  auto db = get_db_connection();
  SQLite::Statement q(*db, "SELECT nip, nazwa FROM dostawcy ORDER BY nazwa");
  std::vector<std::pair<std::string, std::string>> out;
  while (q.executeStep()) out.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
  return out;
}

bool has_any_invoices() {
  auto db = get_db_connection();
  // Looks at the metadata table, so the answer can be true before any XML has been downloaded.
  SQLite::Statement q(*db, "SELECT 1 FROM faktury_meta LIMIT 1");
  return q.executeStep();
}

// Counts metadata rows of the type whose number has no faktury row: with 10 such rows and 7 of
// them downloaded, the answer is 3.
long long get_missing_xml_count(const std::string& subject_or_tab) {
  auto db = get_db_connection();
  SQLite::Statement q(*db,
                      "SELECT COUNT(*) FROM faktury_meta m WHERE m.typ = ? AND NOT EXISTS "
                      "(SELECT 1 FROM faktury f WHERE f.ksef_number = m.ksef_number)");
  q.bind(1, normalize_meta_subject_type(subject_or_tab));
  q.executeStep();
  return q.getColumn(0).getInt64();
}

long long count_faktury_of_tab(const std::string& tab) {
  auto db = get_db_connection();
  SQLite::Statement q(*db, "SELECT COUNT(*) FROM faktury WHERE typ = ?");
  // The tab is matched exactly as passed, while get_missing_xml_count turns "1" into "Subject1"
  // first.
  q.bind(1, tab);
  q.executeStep();
  return q.getColumn(0).getInt64();
}

std::vector<StoredInvoice> get_last_faktury(int limit) {
  auto db = get_db_connection();
  // The rowid stands in for the order of insertion. A negative limit means no limit to SQLite.
  SQLite::Statement q(*db, "SELECT ksef_number, typ, xml_data FROM faktury ORDER BY rowid DESC LIMIT ?");
  q.bind(1, limit);
  std::vector<StoredInvoice> out;
  while (q.executeStep()) {
    out.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(), decrypt_value(q.getColumn(2).getString())});
  }
  return out;
}

// Foreign keys are enforced on these connections, so a new table must go ahead of the tables it
// refers to. The names are joined straight into SQL and must stay fixed text.
const std::vector<std::string>& CLEARABLE_TABLES() {
  static const std::vector<std::string> tables = {
      "invoice_template_usages", "invoice_templates", "invoice_items", "invoices_draft",
      "contractors", "faktury_meta_hwm", "faktury_meta", "selected_odbiorcy",
      "selected_suppliers", "odbiorcy", "dostawcy", "faktury"};
  return tables;
}

void clear_all_tables() {
  auto db = get_db_connection();
  SQLite::Transaction tx(*db);
  for (const auto& table : CLEARABLE_TABLES()) {
    // A table the database doesn't have is skipped, since deleting from it would throw and undo
    // the whole clearing.
    if (table_exists(*db, table)) db->exec("DELETE FROM " + table);
  }
  tx.commit();
}

}  // namespace web::invoice_db
