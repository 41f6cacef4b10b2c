/*
 * Keeps a one-row counter in the database that triggers raise by one for each row written, so a
 * statement touching five faktury rows adds at least five.
 */
#include "db/report_source_version.h"

#include <SQLiteCpp/Statement.h>

#include <string>
#include <utility>

namespace db {
namespace {

// Each trigger's name and the write it follows.
const std::pair<const char*, const char*> RAISED_AFTER[] = {
    {"faktury_insert", "INSERT ON faktury"},
    {"faktury_delete", "DELETE ON faktury"},
    {"faktury_update", "UPDATE ON faktury"},
    {"meta_insert", "INSERT ON faktury_meta"},
    {"meta_delete", "DELETE ON faktury_meta"},
    {"meta_update", "UPDATE OF ksef_number, permanent_storage_date ON faktury_meta"},
};

}  // namespace

// Needs faktury and faktury_meta to exist, since SQLite refuses a trigger on a missing table.
// Running it again keeps the counter's value.
void add_report_source_version(SQLite::Database& db) {
  db.exec("CREATE TABLE IF NOT EXISTS report_source_version (n INTEGER NOT NULL)");
  // 48 random bits: far from overflowing however many writes follow.
  db.exec("INSERT INTO report_source_version (n) SELECT random() & 281474976710655"
          " WHERE NOT EXISTS (SELECT 1 FROM report_source_version)");
  // A trigger already in the store is left as it is, so a changed event or body takes effect there
  // only under a new name or after a drop.
  for (const auto& [name, event] : RAISED_AFTER)
    db.exec(std::string("CREATE TRIGGER IF NOT EXISTS report_source_on_") + name + " AFTER " + event +
            " BEGIN UPDATE report_source_version SET n = n + 1; END");
}

// Gives 0 when the table has no row; a missing table throws.
std::int64_t report_source_version(SQLite::Database& db) {
  SQLite::Statement query(db, "SELECT n FROM report_source_version");
  return query.executeStep() ? query.getColumn(0).getInt64() : 0;
}

}  // namespace db
