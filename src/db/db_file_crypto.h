// File encryption of the database at rest: while the program is not running only the
// encrypted twin "<db>.enc" (one Fernet token of the whole file) exists. Start-up decrypts
// it, the orderly exit encrypts the file again. Both stream the file in pieces, so memory
// stays small whatever its size, write through a temporary file and a rename, and never throw.
#pragma once
#include <chrono>
#include <filesystem>

#include "core/fernet.h"
#include "db/access_guard.h"

namespace db {

// How long the exit encryption waits for connections still open.
inline constexpr std::chrono::milliseconds EXIT_CONNECTION_WAIT{3000};

// With the column key (_get_fernet); nothing happens when there is no key.
void decrypt_db_on_startup(const std::filesystem::path& db_path);
void encrypt_db_on_shutdown(const std::filesystem::path& db_path);

// Start-up with a given key:
// - a usable plain file wins and an encrypted twin is deleted;
// - otherwise the twin is decrypted into place (an unusable plain file is removed when it
//   holds only zero bytes, else kept as "<db>.unusable-<time>");
// - a twin that does not decrypt is kept as "<db>.enc.unreadable-<time>", so the next exit
//   does not overwrite it; its HMAC is checked over the whole file before any plain byte is
//   written;
// - temporary files left by a start or an exit that was killed midway are removed first.
void decrypt_db_file(const std::filesystem::path& db_path, const core::Fernet& fernet) noexcept;

// Exit with a given key: refuses new connections through `guard`, waits up to `wait` for
// open ones (when they stay open, the plain file is left as after a crash), then writes the
// twin, overwrites the plain file with zeros and deletes it. A zero-byte file stays as it is.
void encrypt_db_file(const std::filesystem::path& db_path, const core::Fernet& fernet,
                     DbAccessGuard& guard = DB_ACCESS, std::chrono::milliseconds wait = EXIT_CONNECTION_WAIT) noexcept;

// True when the file is an intact SQLite database holding at least one of the program's tables.
bool is_usable_database(const std::filesystem::path& db_path);

}  // namespace db
