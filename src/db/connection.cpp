#include "db/connection.h"

#include <sqlite3.h>

#include <mutex>
#include <optional>
#include <vector>

#include "db/db_path.h"
#include "platform/files.h"

namespace db {

struct DbConnection::Kept {
  std::filesystem::path path;
  std::optional<platform::FileIdentity> file;  // the file the connection has open
  std::unique_ptr<SQLite::Database> db;
};

namespace {

constexpr int kBusyTimeoutMs = 5000;
// Enough for every request thread and job at once; beyond it the oldest kept one is closed.
constexpr size_t kKeptLimit = 64;

// SQLite's allocation statistics take one process-wide lock for every allocation, which many
// request threads reading at once spend most of their time on. Nothing here reads them. This
// must run before SQLite's first use, hence at static initialisation.
[[maybe_unused]] const bool ALLOCATION_STATISTICS_OFF = [] {
  return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
}();

std::mutex KEPT_MUTEX;
std::vector<std::unique_ptr<DbConnection::Kept>> KEPT_CONNECTIONS;
std::once_flag CLOSE_AT_EXIT_REGISTERED;

std::unique_ptr<DbConnection::Kept> open(const std::filesystem::path& path) {
  try {
    auto kept = std::make_unique<DbConnection::Kept>();
    kept->path = path;
    kept->db = std::make_unique<SQLite::Database>(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                                  kBusyTimeoutMs);
    kept->db->exec("PRAGMA foreign_keys = ON");
    kept->file = platform::file_identity(path);
    return kept;
  } catch (const SQLite::Exception& e) {
    throw_db_error(e);
  }
}

// A kept connection to the file now at `path`; one whose file was deleted or replaced since
// (a test's folder, a decrypted copy) is closed instead.
std::unique_ptr<DbConnection::Kept> take_kept(const std::filesystem::path& path) {
  std::unique_ptr<DbConnection::Kept> found;
  {
    std::lock_guard lock(KEPT_MUTEX);
    for (auto it = KEPT_CONNECTIONS.rbegin(); it != KEPT_CONNECTIONS.rend(); ++it) {
      if ((*it)->path != path) continue;
      found = std::move(*it);
      KEPT_CONNECTIONS.erase(std::next(it).base());
      break;
    }
  }
  if (found && found->file != platform::file_identity(path)) found.reset();
  return found;
}

void hand_back(std::unique_ptr<DbConnection::Kept> kept, const DbAccessGuard& guard) {
  // A transaction left open by a failed operation must not reach the next one.
  if (sqlite3_get_autocommit(kept->db->getHandle()) == 0) return;
  std::unique_ptr<DbConnection::Kept> dropped;
  std::lock_guard lock(KEPT_MUTEX);
  // Checked under the same lock as close_kept_connections, so nothing is kept after the exit
  // has begun and its closing has run.
  if (guard.exiting()) return;
  if (KEPT_CONNECTIONS.size() >= kKeptLimit) {
    dropped = std::move(KEPT_CONNECTIONS.front());
    KEPT_CONNECTIONS.erase(KEPT_CONNECTIONS.begin());
  }
  KEPT_CONNECTIONS.push_back(std::move(kept));
}

}  // namespace

void throw_db_error(const std::exception& e) { throw DbError(std::string("Błąd bazy danych: ") + e.what()); }

DbConnection::DbConnection(const std::filesystem::path& path, DbAccessGuard& guard)
    : lease_(guard), keep_(&guard == &DB_ACCESS), path_(path) {
  if (keep_) {
    std::call_once(CLOSE_AT_EXIT_REGISTERED, [] { DB_ACCESS.on_begin_exit([] { close_kept_connections(); }); });
    kept_ = take_kept(path);
  }
  if (!kept_) kept_ = open(path);
  db_ = kept_->db.get();
}

DbConnection::~DbConnection() {
  if (!kept_) return;  // moved from
  if (keep_) hand_back(std::move(kept_), DB_ACCESS);
  kept_.reset();
}

DbConnection get_db_connection() { return DbConnection(get_db_path()); }

int close_kept_connections() {
  std::vector<std::unique_ptr<DbConnection::Kept>> closing;
  {
    std::lock_guard lock(KEPT_MUTEX);
    closing.swap(KEPT_CONNECTIONS);
  }
  return static_cast<int>(closing.size());
}

size_t kept_connection_count() {
  std::lock_guard lock(KEPT_MUTEX);
  return KEPT_CONNECTIONS.size();
}

}  // namespace db
