// The cryptography KSeF asks for: RSA-OAEP (SHA-256, MGF1-SHA-256) under the Ministry's
// certificate key, AES-256-CBC with PKCS#7 for invoices, SHA-256 and secure random bytes.
#pragma once
#include <openssl/types.h>

#include <memory>
#include <string>
#include <string_view>

namespace ksef {

struct EvpPkeyDeleter {
  void operator()(EVP_PKEY* key) const;
};
using PublicKey = std::unique_ptr<EVP_PKEY, EvpPkeyDeleter>;

// Reads a DER X.509 certificate and returns its public key; throws KsefError when unreadable.
PublicKey public_key_from_certificate_der(std::string_view der);

// RSA-OAEP with SHA-256 and MGF1-SHA-256, no label.
std::string rsa_oaep_sha256_encrypt(EVP_PKEY* key, std::string_view data);

// AES-256-CBC with PKCS#7 padding; key of 32 bytes, IV of 16.
std::string aes256_cbc_encrypt(std::string_view data, std::string_view key, std::string_view iv);

std::string sha256(std::string_view data);

// SHA-256 over data given piece by piece.
class Sha256Stream {
 public:
  Sha256Stream();
  void update(std::string_view data);
  std::string finish();  // the digest bytes; the stream starts over afterwards

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

// AES-256-CBC decryption with PKCS#7 padding over ciphertext given piece by piece.
class Aes256CbcDecryptor {
 public:
  Aes256CbcDecryptor(std::string_view key, std::string_view iv);
  // Appends the plain bytes that `data` completes to `out`.
  void update(std::string_view data, std::string& out);
  // Appends the last block without its padding; false when the padding is wrong (wrong key or
  // damaged data).
  bool finish(std::string& out);

 private:
  std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx_;
};

// Bytes from OpenSSL's cryptographically secure generator.
std::string random_bytes(size_t count);

}  // namespace ksef
