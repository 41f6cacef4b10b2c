/*
 * Stores small secrets behind a text header that names how they were encrypted. Saving picks the
 * method by platform, while loading goes by the header found, so a "FERNET:" file can still be
 * read on Windows. Migration reads the raw content and sends it through the same save. The Fernet
 * branch takes its key from a process-wide map, filled on first use under a mutex.
 */
#include "core/protected_file.h"

#include <map>
#include <mutex>

#include "core/fernet.h"
#include "core/text.h"
#include "platform/dpapi.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/platform.h"

namespace core {
namespace {

constexpr std::string_view kDpapiHeader = "DPAPI:";
constexpr std::string_view kFernetHeader = "FERNET:";

// Fallback keys by key-file path: loaded or made once, then kept for the process. (Keyed by
// path so that a different home, as in tests, gets its own key.)
std::mutex FALLBACK_KEYS_MUTEX;
std::map<std::filesystem::path, Fernet> FALLBACK_KEYS;

Fernet load_or_create_fallback_key(const std::filesystem::path& key_path) {
  const auto folder = key_path.parent_path();
  std::error_code ec;
  if (!std::filesystem::exists(folder, ec)) {
    // Makes one level only: when the home directory itself is missing this fails, and the error is
    // thrown below.
    std::filesystem::create_directory(folder, ec);
    // Owner-only access is set just on a folder made here; one that already existed keeps its
    // permissions.
    if (!ec)
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
    if (ec) throw ProtectedFileError("Nie można utworzyć folderu klucza " + folder.string() + ": " + ec.message());
  }
  if (!std::filesystem::exists(key_path)) {
    const std::string key = Fernet::generate_key();
    // Another process may have made the key meanwhile; its key then wins.
    if (platform::write_file_atomically(key_path, key, platform::Existing::keep, 0600)) return Fernet(key);
  }
  // Reached when the key file was there already or another process wrote it first. Trimming lets a
  // key file that ends in a newline still load.
  return Fernet(trim(platform::read_file(key_path)));
}

// The lock is held while the key is loaded or made, so two threads can't both do it for one path.
// The returned reference outlives the lock because map entries don't move and none is erased here.
const Fernet& fallback_key() {
  const auto path = fallback_key_path();
  std::lock_guard lock(FALLBACK_KEYS_MUTEX);
  auto it = FALLBACK_KEYS.find(path);
  if (it == FALLBACK_KEYS.end()) it = FALLBACK_KEYS.emplace(path, load_or_create_fallback_key(path)).first;
  return it->second;
}

// substr stops at the end of the text, so content shorter than the header compares unequal instead
// of failing.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

bool is_protected_content(std::string_view content) {
  return starts_with(content, kDpapiHeader) || starts_with(content, kFernetHeader);
}

bool dpapi_available() { return platform::is_windows(); }

std::filesystem::path fallback_key_path() { return platform::home_dir() / ".quendar" / ".local_protect_key"; }

void save_protected(const std::filesystem::path& path, std::string_view secret) {
  std::string content;
  if (dpapi_available()) content = std::string(kDpapiHeader) + platform::dpapi_encrypt(secret);
  else content = std::string(kFernetHeader) + fallback_key().encrypt(secret);
  platform::write_file_atomically(path, content);
}

std::string load_protected(const std::filesystem::path& path) {
  std::string content = platform::read_file(path);
  if (starts_with(content, kDpapiHeader)) {
    if (!dpapi_available())
      throw ProtectedFileError("Plik " + path.string() +
                               " jest chroniony DPAPI, ale uruchamiamy na nie-Windowsowej platformie");
    return platform::dpapi_decrypt(std::string_view(content).substr(kDpapiHeader.size()));
  }
  if (starts_with(content, kFernetHeader))
    return fallback_key().decrypt(std::string_view(content).substr(kFernetHeader.size()));
  return content;
}

void migrate_to_protected(const std::filesystem::path& path) {
  if (!std::filesystem::exists(path)) return;
  const std::string content = platform::read_file(path);
  // Without this test a second run would wrap the content again, and load_protected, which removes
  // one layer, would return the inner protected text instead of the secret.
  if (is_protected_content(content)) return;
  save_protected(path, content);
}

}  // namespace core
