#include "db/connection.h"

#include "db/db_path.h"

namespace db {
namespace {

constexpr int kBusyTimeoutMs = 5000;

SQLite::Database open(const std::filesystem::path& path) {
  try {
    SQLite::Database db(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyTimeoutMs);
    db.exec("PRAGMA foreign_keys = ON");
    return db;
  } catch (const SQLite::Exception& e) {
    throw_db_error(e);
  }
}

}  // namespace

void throw_db_error(const std::exception& e) { throw DbError(std::string("Błąd bazy danych: ") + e.what()); }

DbConnection::DbConnection(const std::filesystem::path& path, DbAccessGuard& guard) : lease_(guard), db_(open(path)) {}

DbConnection get_db_connection() { return DbConnection(get_db_path()); }

}  // namespace db
