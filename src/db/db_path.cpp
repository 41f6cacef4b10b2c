#include "db/db_path.h"

#include <cstdlib>
#include <mutex>

#include "core/config_manager.h"
#include "core/storage_dir.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace db {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDbFileName = "faktury.db";

std::mutex DB_PATH_MUTEX;
std::optional<fs::path> DB_PATH;

std::optional<fs::path> path_from_environment() {
  const char* value = std::getenv("KSEF_DB_PATH");
  if (!value) return std::nullopt;
  const std::string trimmed = core::trim(value);
  if (trimmed.empty()) return std::nullopt;
  return fs::path(trimmed);
}

// The lower-case folder of older packaged installations, when `storage_dir` is the
// packaged storage folder.
std::optional<fs::path> legacy_folder(const fs::path& storage_dir) {
  const auto local = platform::local_app_data();
  if (!local) return std::nullopt;
  if ((*local / "TAVIR-KSEF").lexically_normal() != storage_dir.lexically_normal()) return std::nullopt;
  return *local / "tavir-ksef";
}

}  // namespace

fs::path encrypted_db_path(const fs::path& db_path) {
  fs::path enc = db_path;
  enc += ".enc";
  return enc;
}

fs::path db_path_for(const fs::path& storage_dir) {
  if (auto env = path_from_environment()) return *env;
  return storage_dir / kDbFileName;
}

fs::path resolve_db_path(const fs::path& storage_dir) {
  if (auto env = path_from_environment()) return *env;
  const fs::path path = storage_dir / kDbFileName;
  const auto legacy = legacy_folder(storage_dir);
  if (!legacy) return path;

  std::error_code ec;
  fs::create_directories(storage_dir, ec);
  // An older plain copy must not win over a newer encrypted database (on file systems that
  // tell the two folder names apart).
  const fs::path legacy_db = *legacy / kDbFileName;
  if (!fs::exists(path, ec) && !fs::exists(encrypted_db_path(path), ec) && fs::is_regular_file(legacy_db, ec)) {
    try {
      core::copy_keeping_times(legacy_db, path, false);
    } catch (const std::exception&) {
      // The program then starts with an empty database.
    }
  }
  return path;
}

fs::path get_db_path(const std::optional<fs::path>& storage_dir) {
  std::lock_guard lock(DB_PATH_MUTEX);
  if (!DB_PATH) DB_PATH = resolve_db_path(storage_dir ? *storage_dir : core::config_manager().storage_dir());
  return *DB_PATH;
}

void set_db_path(fs::path path) {
  std::lock_guard lock(DB_PATH_MUTEX);
  DB_PATH = std::move(path);
}

int remove_leftover_temp_files(const fs::path& db_path) {
  return platform::remove_leftover_temp_files(db_path) + platform::remove_leftover_temp_files(encrypted_db_path(db_path));
}

}  // namespace db
