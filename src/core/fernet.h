// Fernet tokens (version 0x80, time stamp, IV, AES-128-CBC, HMAC-SHA256, URL-safe Base64),
// the symmetric format of every encrypted setting, column and the database file.
#pragma once
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace core {

// A token that is malformed, was made with another key or was altered.
struct InvalidToken : std::runtime_error {
  InvalidToken() : std::runtime_error("Nieprawidłowy token Fernet") {}
};

// A key text that is not 32 bytes of URL-safe Base64.
struct InvalidFernetKey : std::invalid_argument {
  InvalidFernetKey() : std::invalid_argument("Nieprawidłowy klucz Fernet (wymagane 32 bajty w URL-safe Base64)") {}
};

// True when the text, once every character outside the URL-safe Base64 alphabet (a trailing
// newline, padding) is dropped, decodes to exactly 32 bytes.
bool is_valid_fernet_key(std::string_view text);

class Fernet {
 public:
  // Accepts any text for which is_valid_fernet_key holds; throws InvalidFernetKey otherwise.
  explicit Fernet(std::string_view key_b64);
  ~Fernet();
  Fernet(const Fernet&) = default;
  Fernet& operator=(const Fernet&) = default;

  // 32 random bytes as padded URL-safe Base64 (44 characters).
  static std::string generate_key();

  std::string encrypt(std::string_view plain) const;
  // Time stamp and IV are given by the caller; for known-answer tests.
  std::string encrypt_at(std::string_view plain, uint64_t timestamp, const std::array<uint8_t, 16>& iv) const;
  // No age limit. The HMAC is checked before anything is decrypted; throws InvalidToken.
  std::string decrypt(std::string_view token) const;

 private:
  std::array<uint8_t, 16> signing_key_{};
  std::array<uint8_t, 16> encryption_key_{};
};

}  // namespace core
