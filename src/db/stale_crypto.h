// The database half of the clean-up after a new key was made: "ENC:" values only the old key
// could read are emptied, so pages show blanks instead of undecryptable text.
#pragma once
#include <filesystem>

namespace db {

// Sets every value of ENCRYPTED_COLUMNS that starts with "ENC:" (any letter case) to empty
// text; a missing table or column is skipped. False when the file does not exist.
bool clear_stale_encrypted_values(const std::filesystem::path& db_path);

// Hands the clean-up to the configuration store (call before init_config_manager). It
// cleans the database at db_path_for(storage folder).
void register_stale_database_cleanup();

}  // namespace db
