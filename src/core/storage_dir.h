// The storage-folder rules: where the per-user files live, and which folders of older
// installations may still hold config.json or .secret_key.
#pragma once
#include <filesystem>
#include <vector>

namespace core {

// What main knows about how the program was started.
struct StorageOptions {
  std::filesystem::path program_root;  // holds templates/, static/; the storage folder of a development run
  bool packaged = false;               // running as the installed executable
  std::filesystem::path exe_dir;       // folder of the running executable
  std::filesystem::path cwd;           // current working directory at start
};

// %LOCALAPPDATA%\TAVIR-KSEF (created with its parents) in the packaged build when
// LOCALAPPDATA is set, else the program root (not created). Throws ConfigError when the
// folder can't be created.
std::filesystem::path storage_dir_for(const StorageOptions& options);

// Folders that may hold files of older installations, in the order they are tried: the
// program root, the working directory and, packaged only, the executable's folder and
// %LOCALAPPDATA%\tavir-ksef. Empty entries and repeats (by absolute path) are dropped.
std::vector<std::filesystem::path> legacy_folders(const StorageOptions& options);

// Copies a file atomically, keeping its modification time. With replace false an existing
// target is left as it is. Throws on failure.
void copy_keeping_times(const std::filesystem::path& from, const std::filesystem::path& to, bool replace);

}  // namespace core
