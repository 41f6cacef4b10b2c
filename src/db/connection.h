// One short SQLite connection per operation on the program's database: busy timeout 5 s,
// foreign keys on, counted by the exit guard while it is open.
#pragma once
#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <string>
#include <utility>

#include "db/access_guard.h"
#include "db/db_error.h"

namespace db {

class DbConnection {
 public:
  // Opens (creating when missing) the file at `path`; throws DbError when the exit has begun
  // or the file can't be opened.
  explicit DbConnection(const std::filesystem::path& path, DbAccessGuard& guard = DB_ACCESS);

  SQLite::Database& db() { return db_; }
  SQLite::Database* operator->() { return &db_; }

 private:
  DbLease lease_;
  SQLite::Database db_;
};

// A connection to get_db_path(). The caller closes it by letting it go out of scope.
DbConnection get_db_connection();

// "Błąd bazy danych: ..." for a failed SQLite call.
[[noreturn]] void throw_db_error(const std::exception& e);

// Runs `work` with a fresh connection to get_db_path() and closes it afterwards; SQLite
// errors reach the caller as DbError.
template <class Work>
auto with_db(Work&& work) {
  try {
    DbConnection conn = get_db_connection();
    return std::forward<Work>(work)(conn.db());
  } catch (const SQLite::Exception& e) {
    throw_db_error(e);
  }
}

}  // namespace db
