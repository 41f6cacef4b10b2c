/*
 * Flips, tests and lists ticked NIPs, where a tick is simply a row in a selection table. The
 * supplier and buyer functions pass their table's name to the same two helpers, and each call goes
 * to the database afresh.
 */
#include "db/selection_store.h"

#include "db/connection.h"

namespace db {
namespace {

// Table names cannot be bound as parameters, so they are joined into the SQL; only these constants
// are passed.
constexpr const char* kSuppliers = "selected_suppliers";
constexpr const char* kBuyers = "selected_odbiorcy";

bool toggle(const char* table, std::string_view nip) {
  return with_db([&](SQLite::Database& db) {
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement remove(db, std::string("DELETE FROM ") + table + " WHERE nip = ?");
    remove.bind(1, std::string(nip));
    // The number of deleted rows tells the former state without a separate SELECT: 1 means it was
    // ticked and is now gone, 0 leads to the insert.
    const bool was_selected = remove.exec() > 0;
    if (!was_selected) {
      SQLite::Statement insert(db, std::string("INSERT INTO ") + table + " (nip) VALUES (?)");
      insert.bind(1, std::string(nip));
      insert.exec();
    }
    tx.commit();
    return !was_selected;
  });
}

bool is_selected(const char* table, std::string_view nip) {
  return with_db([&](SQLite::Database& db) {
    SQLite::Statement query(db, std::string("SELECT 1 FROM ") + table + " WHERE nip = ?");
    query.bind(1, std::string(nip));
    return query.executeStep();
  });
}

}  // namespace

bool toggle_supplier(std::string_view nip) { return toggle(kSuppliers, nip); }
bool toggle_odbiorca(std::string_view nip) { return toggle(kBuyers, nip); }
bool is_supplier_selected(std::string_view nip) { return is_selected(kSuppliers, nip); }
bool is_odbiorca_selected(std::string_view nip) { return is_selected(kBuyers, nip); }

std::vector<std::string> get_selected_suppliers() {
  return with_db([](SQLite::Database& db) {
    SQLite::Statement query(db, "SELECT nip FROM selected_suppliers");
    std::vector<std::string> nips;
    while (query.executeStep()) nips.push_back(query.getColumn(0).getString());
    return nips;
  });
}

std::vector<Dostawca> get_all_dostawcy() {
  return with_db([](SQLite::Database& db) {
    // SQLite puts null names first and compares the others by bytes, so capitals come before small
    // letters.
    SQLite::Statement query(db, "SELECT nip, nazwa FROM dostawcy ORDER BY nazwa");
    std::vector<Dostawca> rows;
    while (query.executeStep()) rows.push_back({query.getColumn(0).getString(), query.getColumn(1).getString()});
    return rows;
  });
}

}  // namespace db
