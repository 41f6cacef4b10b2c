/*
 * Chooses the secret for session cookies, falling from the environment to the protected file and
 * then to random bytes, so a storage failure costs persistence but not the start.
 */
#include "app/session_secret.h"

#include <openssl/rand.h>

#include <iostream>
#include <stdexcept>

#include "app/startup_settings.h"
#include "core/base64.h"
#include "core/protected_file.h"

namespace app {
namespace {

// RAND_bytes returns 1 on success; any other result throws, so the zero-filled buffer never leaves
// as a secret.
std::string random_bytes(size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    throw std::runtime_error("RAND_bytes failed");
  }
  return out;
}

}  // namespace

std::string _get_or_create_persistent_session_secret(const std::string& env_secret,
                                                     const std::filesystem::path& storage_dir) {
  if (!env_secret.empty()) return env_secret;
  const auto path = storage_dir / ".session_secret_key";
  try {
    if (std::filesystem::exists(path)) {
      // An empty stored value counts as missing and is replaced below.
      std::string stored = core::load_protected(path);
      if (!stored.empty()) return stored;
    }
    // 64 bytes become 86 characters without padding.
    std::string secret = core::base64url_encode(random_bytes(64), false);
    core::save_protected(path, secret);
    std::cout << "INFO: Nie ustawiono " << SECRET_KEY_VAR << "/" << SECRET_KEY_FALLBACK_VAR
              << "; utworzono trwaly lokalny klucz sesji." << std::endl;
    return secret;
  } catch (const std::exception&) {
    std::cout << "OSTRZEZENIE: Nie mozna zapisac trwalego klucza sesji. Uzyto tymczasowego klucza." << std::endl;
    // Differs on the next start, so sessions signed with it do not outlive this run.
    return random_bytes(32);
  }
}

}  // namespace app
