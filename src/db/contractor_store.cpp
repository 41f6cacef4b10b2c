/*
 * Keeps contractor rows in SQLite, encrypting on the way in and decrypting on the way out. Insert
 * and update share one column order and one binder, so the SQL texts and the array of values must
 * change together. Reads turn a row into JSON and pass it through decrypt_row; searching and
 * sorting then work on that JSON in memory. init_contractors_table has to run before the other
 * calls, which rely on the table and its NIP index.
 */
#include "db/contractor_store.h"

#include <sqlite3.h>

#include <algorithm>

#include "db/connection.h"
#include "db/db_crypto.h"
#include "db/row_json.h"
#include "db/schema.h"

namespace db {
namespace {

constexpr const char* TABLE = "contractors";

// IF NOT EXISTS leaves an existing table as it is, so a column added here reaches older databases
// only through add_column_if_missing.
constexpr const char* CREATE_TABLE =
    "CREATE TABLE IF NOT EXISTS contractors ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, nip TEXT NOT NULL DEFAULT '', name TEXT NOT NULL,"
    " regon TEXT, krs TEXT, bdo TEXT, gln TEXT, address_line1 TEXT, address_line2 TEXT,"
    " country TEXT DEFAULT 'PL', email TEXT, phone TEXT, contractor_type TEXT, notes TEXT,"
    " created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)";

// Uniqueness holds among non-empty NIPs only: consumers and foreign buyers have none.
constexpr const char* CREATE_NIP_INDEX =
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_contractors_nip ON contractors(nip) WHERE nip <> ''";

// These thirteen names are in the order of the values in bind_fields. The INSERT has one
// placeholder for each, and the UPDATE repeats the order in its own text.
constexpr const char* EDITABLE_COLUMNS =
    "nip, name, regon, krs, bdo, gln, address_line1, address_line2, country, email, phone, contractor_type, notes";

// Older layouts declared the NIP UNIQUE in the table itself, which also refused a second empty
// NIP; such a table is rebuilt with the same rows under the partial index.
void drop_table_uniqueness(SQLite::Database& db) {
  // SQLite backs a UNIQUE constraint in a table with an index named sqlite_autoindex_...; an
  // INTEGER PRIMARY KEY has none. A table in the current layout therefore gives no row and is left
  // alone.
  SQLite::Statement constraint(db,
                               "SELECT 1 FROM sqlite_master WHERE type = 'index' AND tbl_name = 'contractors'"
                               " AND name LIKE 'sqlite_autoindex_%'");
  if (!constraint.executeStep()) return;
  // Ends the read of the schema; a statement still open could make the DROP TABLE below fail as
  // locked.
  constraint.reset();
  // Columns are named on both sides because those added to an older table stand at its end, not in
  // the order of CREATE_TABLE. The ids are copied too, so contractors keep them.
  const std::string columns = std::string("id, ") + EDITABLE_COLUMNS + ", created_at, updated_at";
  // The old table must give up its name first, or CREATE TABLE IF NOT EXISTS would do nothing.
  db.exec("ALTER TABLE contractors RENAME TO contractors_unique_nip");
  db.exec(CREATE_TABLE);
  db.exec("INSERT INTO contractors (" + columns + ") SELECT " + columns + " FROM contractors_unique_nip");
  db.exec("DROP TABLE contractors_unique_nip");
}

// Fills parameters 1 to 13 and leaves any later one to the caller. The NIP stays plain because the
// unique index compares stored text, and Fernet gives a different token each time for the same
// text.
void bind_fields(SQLite::Statement& statement, const ContractorFields& f) {
  const std::string values[] = {
      f.nip,           encrypt_value(f.name),          encrypt_value(f.regon), encrypt_value(f.krs),
      f.bdo,           f.gln,                          encrypt_value(f.address_line1),
      encrypt_value(f.address_line2),                  f.country,              encrypt_value(f.email),
      encrypt_value(f.phone),                          f.contractor_type,      f.notes,
  };
  int index = 1;
  for (const auto& value : values) statement.bind(index++, value);
}

// The extended code tells a duplicate from other constraint failures, such as NOT NULL, which
// callers let through as exceptions.
bool is_unique_violation(const SQLite::Exception& e) { return e.getExtendedErrorCode() == SQLITE_CONSTRAINT_UNIQUE; }

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Bytes of multi-byte UTF-8 letters lie outside A to Z and pass unchanged, so the text stays
    // valid.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Expects the search text already in lower case; a NULL column never matches.
bool contains_folded(const nlohmann::json& value, const std::string& folded_search) {
  return value.is_string() && ascii_lower(value.get_ref<const std::string&>()).find(folded_search) != std::string::npos;
}

std::string name_of(const nlohmann::json& row) {
  return row["name"].is_string() ? row["name"].get<std::string>() : std::string();
}

}  // namespace

// One transaction covers all steps, so a failure leaves the old layout in place. The missing
// columns come before the rebuild, which copies them by name, and the index comes last, since
// dropping the old table also drops its indexes.
void init_contractors_table() {
  with_db([](SQLite::Database& db) {
    SQLite::Transaction tx(db);
    db.exec(CREATE_TABLE);
    for (const char* column : {"regon", "krs", "bdo", "gln"}) add_column_if_missing(db, TABLE, column, "TEXT");
    drop_table_uniqueness(db);
    db.exec(CREATE_NIP_INDEX);
    tx.commit();
  });
}

std::optional<std::int64_t> add_contractor(const ContractorFields& fields) {
  return with_db([&](SQLite::Database& db) -> std::optional<std::int64_t> {
    SQLite::Statement insert(db, std::string("INSERT INTO contractors (") + EDITABLE_COLUMNS +
                                     ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    bind_fields(insert, fields);
    try {
      insert.exec();
    } catch (const SQLite::Exception& e) {
      if (is_unique_violation(e)) return std::nullopt;
      throw;
    }
    return db.getLastInsertRowid();
  });
}

std::optional<nlohmann::json> get_contractor(std::int64_t id) {
  return with_db([&](SQLite::Database& db) -> std::optional<nlohmann::json> {
    SQLite::Statement query(db, "SELECT * FROM contractors WHERE id = ?");
    query.bind(1, id);
    if (!query.executeStep()) return std::nullopt;
    return decrypt_row(TABLE, row_to_json(query));
  });
}

std::vector<nlohmann::json> get_all_contractors(std::string_view search) {
  // The names are encrypted, so the match and the order are worked out after decryption.
  std::vector<nlohmann::json> rows = with_db([](SQLite::Database& db) {
    SQLite::Statement query(db, "SELECT * FROM contractors ORDER BY id");
    std::vector<nlohmann::json> all;
    while (query.executeStep()) all.push_back(decrypt_row(TABLE, row_to_json(query)));
    return all;
  });
  if (!search.empty()) {
    const std::string folded = ascii_lower(search);
    // A row goes only when neither its name nor its NIP contains the text.
    std::erase_if(rows, [&](const nlohmann::json& row) {
      return !contains_folded(row["name"], folded) && !contains_folded(row["nip"], folded);
    });
  }
  // Comparing UTF-8 bytes gives code-point order. The stable sort keeps equal names in the id
  // order of the query, and rows without a name come first.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const nlohmann::json& a, const nlohmann::json& b) { return name_of(a) < name_of(b); });
  return rows;
}

bool update_contractor(std::int64_t id, const ContractorFields& fields) {
  return with_db([&](SQLite::Database& db) {
    SQLite::Statement update(db,
                             "UPDATE contractors SET nip = ?, name = ?, regon = ?, krs = ?, bdo = ?, gln = ?,"
                             " address_line1 = ?, address_line2 = ?, country = ?, email = ?, phone = ?,"
                             " contractor_type = ?, notes = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?");
    bind_fields(update, fields);
    // The id follows the thirteen fields bound above.
    update.bind(14, id);
    try {
      update.exec();
    } catch (const SQLite::Exception& e) {
      if (is_unique_violation(e)) return false;
      throw;
    }
    return true;
  });
}

bool delete_contractor(std::int64_t id) {
  return with_db([&](SQLite::Database& db) {
    SQLite::Statement remove(db, "DELETE FROM contractors WHERE id = ?");
    remove.bind(1, id);
    remove.exec();
    return true;
  });
}

}  // namespace db
