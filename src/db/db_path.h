// Where the database file faktury.db lives: KSEF_DB_PATH when set, else faktury.db in the
// storage folder (with a one-time copy from the lower-case legacy folder of older packaged
// installations). The program resolves the path once at start and keeps it.
#pragma once
#include <filesystem>
#include <optional>

namespace db {

// The rules applied afresh: KSEF_DB_PATH (trimmed, no folder created); else faktury.db in
// `storage_dir`. When the storage folder is %LOCALAPPDATA%\TAVIR-KSEF (the packaged build),
// the folder is created and a legacy %LOCALAPPDATA%\tavir-ksef\faktury.db is copied in
// (times kept, failures ignored) unless the database or its encrypted form is already there.
std::filesystem::path resolve_db_path(const std::filesystem::path& storage_dir);

// The same path without side effects (no folder, no copy).
std::filesystem::path db_path_for(const std::filesystem::path& storage_dir);

// The process's database path. The first call resolves it, from `storage_dir` when given,
// else from config_manager().storage_dir(); later calls return the same path.
std::filesystem::path get_db_path(const std::optional<std::filesystem::path>& storage_dir = std::nullopt);

// Replaces the process's database path (tests, tools).
void set_db_path(std::filesystem::path path);

// The encrypted twin: the path with ".enc" appended.
std::filesystem::path encrypted_db_path(const std::filesystem::path& db_path);

// Deletes the temporary files of the database file and of its encrypted twin that a start or
// an exit left behind when it was stopped halfway; returns how many. Only while no other
// process can be writing them (the storage folder's lock is held).
int remove_leftover_temp_files(const std::filesystem::path& db_path);

}  // namespace db
