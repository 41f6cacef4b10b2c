/*
 * Chooses the data folder, lists the folders where older data may lie, and copies a file together
 * with its timestamp. Nothing is remembered between calls: each answer comes from the options
 * passed in and, for packaged runs, the local app data folder.
 */
#include "core/storage_dir.h"

#include <algorithm>

#include "core/config_manager.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace core {

std::filesystem::path storage_dir_for(const StorageOptions& options) {
  if (options.packaged) {
    if (auto local = platform::local_app_data()) {
      const auto dir = *local / "TAVIR-KSEF";
      std::error_code ec;
      std::filesystem::create_directories(dir, ec);
      if (ec || !std::filesystem::is_directory(dir))
        throw ConfigError("Nie można utworzyć folderu danych programu " + dir.string() +
                          (ec ? ": " + ec.message() : std::string()));
      return dir;
    }
  }
  return options.program_root;
}

std::vector<std::filesystem::path> legacy_folders(const StorageOptions& options) {
  std::vector<std::filesystem::path> listed{options.program_root, options.cwd};
  if (options.packaged) {
    listed.push_back(options.exe_dir);
    if (auto local = platform::local_app_data()) listed.push_back(*local / "tavir-ksef");
  }
  // Folders are compared in absolute, normalised form but returned as they were given. With "/app"
  // and "/app/." both become "/app", so the first alone is kept and the order of trying is
  // unchanged. The comparison is by text, so links are not resolved.
  std::vector<std::filesystem::path> folders;
  std::vector<std::filesystem::path> seen;
  for (const auto& folder : listed) {
    if (folder.empty()) continue;
    std::error_code ec;
    auto absolute = std::filesystem::absolute(folder, ec).lexically_normal();
    if (!absolute.has_filename()) absolute = absolute.parent_path();  // "dir/." normalises to "dir/"
    if (ec || std::find(seen.begin(), seen.end(), absolute) != seen.end()) continue;
    seen.push_back(absolute);
    folders.push_back(folder);
  }
  return folders;
}

void copy_keeping_times(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) {
  // Read before the content, and set again after the write, which would otherwise leave the target
  // with the current time. When an existing target is kept, its time isn't touched either.
  const auto modified = std::filesystem::last_write_time(from);
  const bool written = platform::write_file_atomically(
      to, platform::read_file(from), replace ? platform::Existing::replace : platform::Existing::keep);
  if (written) std::filesystem::last_write_time(to, modified);
}

}  // namespace core
