// Fernet tokens (version 0x80, time stamp, IV, AES-128-CBC, HMAC-SHA256, URL-safe Base64),
// the symmetric format of every encrypted setting, column and the database file.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/openssl_ptr.h"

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
  // No age limit. Nothing is given out unless the whole token's HMAC matches; throws
  // InvalidToken.
  std::string decrypt(std::string_view token) const;

  // A token written piece by piece, for data too large to hold whole (the database file): the
  // Base64 text of each piece comes out as the piece is encrypted.
  class Encryptor {
   public:
    explicit Encryptor(const Fernet& key);
    Encryptor(const Fernet& key, uint64_t timestamp, const std::array<uint8_t, 16>& iv);
    ~Encryptor();
    // Room that `out` needs for update() of that many bytes, and for finish().
    static size_t max_output(size_t plain_size) { return (plain_size + 96) / 3 * 4 + 8; }
    static constexpr size_t FINISH_OUTPUT = 100;
    // The characters of the whole token of a value of that size.
    static uint64_t token_size(uint64_t plain_size);
    // Returns the characters written.
    size_t update(std::string_view plain, char* out);
    size_t finish(char* out);

    // update() in two halves, which two threads may do at once as long as each takes the
    // pieces in order: cipher() encrypts a piece into `raw` (room: its size + 16) and gives the
    // bytes written; seal() feeds them to the MAC and writes them as Base64 (room: max_output).
    size_t cipher(std::string_view plain, uint8_t* raw);
    size_t seal(const uint8_t* raw, size_t n, char* out);

   private:
    struct State;
    std::unique_ptr<State> s_;
  };

  // A token read piece by piece in two passes over its characters (surrounding white space
  // left out): the first checks its version, length and HMAC over the whole token, the second,
  // allowed only after that, gives the plain text.
  class Decryptor {
   public:
    // `padding`: how many "=" end the token. Throws InvalidToken for a size no token has.
    Decryptor(const Fernet& key, size_t token_size, size_t padding);
    ~Decryptor();
    void check(std::string_view chars);
    void check_final();
    // check() in two halves, which two threads may do at once as long as each takes the pieces
    // in order: decode() gives the token bytes of the characters (room: max_output) and
    // check_bytes() feeds them to the MAC.
    size_t decode(std::string_view chars, uint8_t* raw);
    void check_bytes(const uint8_t* raw, size_t n);
    // Room that `out` needs for decrypt() of that many characters, and for decrypt_final().
    static size_t max_output(size_t chars) { return chars / 4 * 3 + 48; }
    static constexpr size_t FINAL_OUTPUT = 16;
    // The plain text has at least this many bytes (its padding is known only at the end).
    uint64_t plain_size_at_least() const;
    size_t decrypt(std::string_view chars, char* out);
    size_t decrypt_final(char* out);

   private:
    struct State;
    std::unique_ptr<State> s_;
  };

 private:
  // A MAC context keyed once; each token works on a copy, which skips the key set-up.
  MacCtxPtr keyed_mac() const;

  std::array<uint8_t, 16> signing_key_{};
  std::array<uint8_t, 16> encryption_key_{};
  std::shared_ptr<EVP_MAC_CTX> mac_key_;
};

}  // namespace core
