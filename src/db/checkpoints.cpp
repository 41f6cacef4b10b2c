/*
 * Reads and writes one date per subject in one of two tables; both directions normalise the
 * subject first, so differently written forms meet in one row.
 */
#include "db/checkpoints.h"

#include <SQLiteCpp/Statement.h>

#include "db/meta_store.h"

namespace db {
namespace {

std::string table_of(Checkpoint which) {
  // A table name cannot be a bound parameter, so it is joined into the SQL from these fixed
  // literals.
  return which == Checkpoint::metadata ? "faktury_meta_hwm" : "faktury_export_hwm";
}

}  // namespace

std::optional<std::string> read_checkpoint(SQLite::Database& db, Checkpoint which, std::string_view subject) {
  SQLite::Statement query(db, "SELECT hwm_date FROM " + table_of(which) + " WHERE typ = ?");
  query.bind(1, normalize_meta_subject_type(subject));
  // A row holding NULL counts as no checkpoint.
  if (!query.executeStep() || query.getColumn(0).isNull()) return std::nullopt;
  return query.getColumn(0).getString();
}

void write_checkpoint(SQLite::Database& db, Checkpoint which, std::string_view subject, std::string_view date) {
  // The date is stored as given, not compared with the saved one.
  SQLite::Statement query(db, "INSERT OR REPLACE INTO " + table_of(which) + " (typ, hwm_date) VALUES (?, ?)");
  query.bind(1, normalize_meta_subject_type(subject));
  query.bind(2, std::string(date));
  query.exec();
}

}  // namespace db
