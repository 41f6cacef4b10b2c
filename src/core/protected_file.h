// Small secret files (the Fernet key, the session secret) kept on disk in protected form:
// "DPAPI:" and a DPAPI blob of the current Windows user, or "FERNET:" and a Fernet token made
// with a per-user fallback key (~/.quendar/.local_protect_key). A file with neither header is
// a legacy plain file and is read as it is.
#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace core {

struct ProtectedFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// True on Windows, where new files are protected with DPAPI.
bool dpapi_available();

// Writes the secret in protected form (atomically, owner-only permissions).
void save_protected(const std::filesystem::path& path, std::string_view secret);

// The secret bytes of a protected or legacy plain file. Throws ProtectedFileError for a DPAPI
// file off Windows, InvalidToken for a "FERNET:" file the fallback key does not open, and
// std::runtime_error for DPAPI and reading failures.
std::string load_protected(const std::filesystem::path& path);

// Rewrites a legacy plain file in protected form, content exactly as read; a missing or
// already protected file is left alone, so it is safe on every start.
void migrate_to_protected(const std::filesystem::path& path);

// True when the content starts with "DPAPI:" or "FERNET:".
bool is_protected_content(std::string_view content);

// The fallback key file in the user's home directory (HOME).
std::filesystem::path fallback_key_path();

}  // namespace core
