/*
 * Empties, in one transaction, the listed column values that start with "ENC:", and gives the
 * configuration store a callback that works out the database path from a storage folder.
 */
#include "db/stale_crypto.h"

#include "core/config_manager.h"
#include "db/connection.h"
#include "db/db_crypto.h"
#include "db/db_path.h"

namespace db {

bool clear_stale_encrypted_values(const std::filesystem::path& db_path) {
  std::error_code ec;
  // The error_code overload turns a failed lookup into false instead of a thrown exception.
  if (!std::filesystem::is_regular_file(db_path, ec)) return false;
  try {
    DbConnection conn(db_path);
    SQLite::Transaction tx(conn.db());
    for (const auto& [table, columns] : ENCRYPTED_COLUMNS) {
      for (const auto& column : columns) {
        try {
          conn->exec("UPDATE " + table + " SET " + column + " = '' WHERE " + column + " LIKE 'ENC:%'");
        } catch (const SQLite::Exception&) {
          // The table or column is not there yet in this database.
        }
      }
    }
    // Skipped tables do not prevent the commit; an exception escaping earlier rolls everything
    // back.
    tx.commit();
  } catch (const SQLite::Exception& e) {
    throw_db_error(e);
  }
  return true;
}

void register_stale_database_cleanup() {
  core::set_stale_database_cleanup(
      [](const std::filesystem::path& storage_dir) { return clear_stale_encrypted_values(db_path_for(storage_dir)); });
}

}  // namespace db
