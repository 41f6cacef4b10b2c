// The fake KSeF's own side of the cryptography: RSA key pairs with self-signed certificates,
// and the decryptions the real service performs on what the client sends.
#pragma once
#include <openssl/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fake_ksef {

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const;
};

struct KeyPair {
  std::shared_ptr<EVP_PKEY> key;  // private and public
  std::string certificate_der;    // self-signed X.509, valid for a year around now
  std::string public_key_der;     // SubjectPublicKeyInfo
};

// The n-th key pair of this process; made on first use and shared by every fake, since
// RSA key generation is the slowest thing a test would otherwise do.
const KeyPair& shared_key_pair(size_t index);

std::optional<std::string> rsa_oaep_sha256_decrypt(EVP_PKEY* key, std::string_view data);
std::string aes256_cbc_encrypt(std::string_view data, std::string_view key, std::string_view iv);
std::optional<std::string> aes256_cbc_decrypt(std::string_view data, std::string_view key, std::string_view iv);
std::string sha256_bytes(std::string_view data);

}  // namespace fake_ksef
