// Connections to the program's database: busy timeout 5 s, foreign keys on, counted by the
// exit guard while in use. A connection handed back is kept open for the next operation (so
// SQLite does not read the schema again for every one) until the exit begins, which closes
// every kept connection before the file is encrypted.
#pragma once
#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "db/access_guard.h"
#include "db/db_error.h"

namespace db {

class DbConnection {
 public:
  // Opens (creating when missing) the file at `path`, or takes a kept connection to the same
  // file; throws DbError when the exit has begun or the file can't be opened.
  explicit DbConnection(const std::filesystem::path& path, DbAccessGuard& guard = DB_ACCESS);
  // Hands the connection back to be kept (with no transaction left open), or closes it.
  ~DbConnection();
  DbConnection(DbConnection&&) noexcept = default;
  DbConnection(const DbConnection&) = delete;
  DbConnection& operator=(const DbConnection&) = delete;
  DbConnection& operator=(DbConnection&&) = delete;

  SQLite::Database& db() { return *db_; }
  SQLite::Database* operator->() { return db_; }

  struct Kept;  // a connection with the file it was opened on

 private:
  DbLease lease_;
  bool keep_;  // only connections of the program's own guard are kept
  std::filesystem::path path_;
  std::unique_ptr<Kept> kept_;
  SQLite::Database* db_;
};

// A connection to get_db_path(). The caller closes it by letting it go out of scope.
DbConnection get_db_connection();

// Closes every kept connection that is not in use (the exit guard calls it when the exit
// begins); returns how many were closed.
int close_kept_connections();
// How many connections are kept open and unused now.
size_t kept_connection_count();

// "Błąd bazy danych: ..." for a failed SQLite call.
[[noreturn]] void throw_db_error(const std::exception& e);

// Runs `work` with a connection to get_db_path() and hands it back afterwards; SQLite errors
// reach the caller as DbError.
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
