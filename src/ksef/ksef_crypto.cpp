/*
 * Wraps OpenSSL's EVP calls for the KSeF exchange, taking and returning raw bytes in strings, with
 * Base64 left to the callers. The plain functions do a whole job in one call, while the two stream
 * classes keep an OpenSSL context between calls and need their pieces in order. Contexts sit in
 * owning pointers, so they are freed when fail throws. A failed OpenSSL call becomes a KsefError,
 * except the decryptor's last step, which reports by its return value.
 */
#include "ksef/ksef_crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "core/openssl_ptr.h"

#include "ksef/ksef_error.h"

namespace ksef {
namespace {


[[noreturn]] void fail(const char* what) { throw KsefError(std::string("Błąd kryptograficzny: ") + what); }

const unsigned char* bytes(std::string_view data) {
  return reinterpret_cast<const unsigned char*>(data.data());
}

}  // namespace

void EvpPkeyDeleter::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

PublicKey public_key_from_certificate_der(std::string_view der) {
  // d2i_X509 moves the pointer it is given, so it gets a separate cursor.
  const unsigned char* cursor = bytes(der);
  core::X509Ptr cert(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  if (!cert) fail("nieprawidłowy certyfikat");
  // X509_get_pubkey returns a reference of its own, so the key stays valid after the certificate
  // is freed.
  PublicKey key(X509_get_pubkey(cert.get()));
  if (!key) fail("brak klucza publicznego w certyfikacie");
  return key;
}

std::string rsa_oaep_sha256_encrypt(EVP_PKEY* key, std::string_view data) {
  core::PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  // Both hashes are set explicitly because OpenSSL's OAEP default is SHA-1, and the receiver must
  // use the same pair.
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) <= 0) {
    fail("nie można przygotować szyfrowania RSA-OAEP");
  }
  size_t size = 0;
  // With no output buffer this call only reports the largest size needed. For a 2048-bit key that
  // is 256 bytes, and the data may have at most 256 - 2*32 - 2 = 190 bytes; longer data fails.
  if (EVP_PKEY_encrypt(ctx.get(), nullptr, &size, bytes(data), data.size()) <= 0) fail("RSA-OAEP");
  std::string out(size, '\0');
  if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &size, bytes(data),
                       data.size()) <= 0) {
    fail("RSA-OAEP");
  }
  out.resize(size);
  return out;
}

std::string aes256_cbc_encrypt(std::string_view data, std::string_view key, std::string_view iv) {
  // OpenSSL gets bare pointers and reads 32 and 16 bytes from them, so shorter input would be read
  // past its end.
  if (key.size() != 32 || iv.size() != 16) fail("nieprawidłowa długość klucza lub IV");
  core::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex2(ctx.get(), EVP_aes_256_cbc(), bytes(key), bytes(iv), nullptr) != 1) {
    fail("AES-256-CBC");
  }
  // Padding adds 1 to 16 bytes: 20 bytes become 32, and 32 become 48. Sixteen spare bytes are thus
  // enough.
  std::string out(data.size() + 16, '\0');
  int written = 0, final_written = 0;
  auto* dest = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_EncryptUpdate(ctx.get(), dest, &written, bytes(data), static_cast<int>(data.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), dest + written, &final_written) != 1) {
    fail("AES-256-CBC");
  }
  // For 20 bytes the update writes one block of 16 and the final call another, so 32 remain.
  out.resize(static_cast<size_t>(written + final_written));
  return out;
}

std::string sha256(std::string_view data) {
  core::MdCtxPtr ctx(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!ctx || EVP_DigestInit_ex2(ctx.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1) {
    fail("SHA-256");
  }
  return std::string(reinterpret_cast<char*>(digest), size);
}

Sha256Stream::Sha256Stream() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
  if (!ctx_ || EVP_DigestInit_ex2(ctx_.get(), EVP_sha256(), nullptr) != 1) fail("SHA-256");
}

void Sha256Stream::update(std::string_view data) {
  if (EVP_DigestUpdate(ctx_.get(), data.data(), data.size()) != 1) fail("SHA-256");
}

std::string Sha256Stream::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // A finished digest context takes no more data until it is set up again; doing so here lets the
  // same object hash the next input.
  if (EVP_DigestFinal_ex(ctx_.get(), digest, &size) != 1 || EVP_DigestInit_ex2(ctx_.get(), EVP_sha256(), nullptr) != 1) {
    fail("SHA-256");
  }
  return std::string(reinterpret_cast<char*>(digest), size);
}

Aes256CbcDecryptor::Aes256CbcDecryptor(std::string_view key, std::string_view iv)
    : ctx_(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free) {
  if (key.size() != 32 || iv.size() != 16) fail("nieprawidłowa długość klucza lub IV");
  if (!ctx_ || EVP_DecryptInit_ex2(ctx_.get(), EVP_aes_256_cbc(), bytes(key), bytes(iv), nullptr) != 1) {
    fail("AES-256-CBC");
  }
}

// Keeps what out already holds and adds after it. Growing out may move its memory, so data must
// not point into it.
void Aes256CbcDecryptor::update(std::string_view data, std::string& out) {
  const size_t start = out.size();
  out.resize(start + data.size() + 16);
  int written = 0;
  if (EVP_DecryptUpdate(ctx_.get(), reinterpret_cast<unsigned char*>(out.data() + start), &written, bytes(data),
                        static_cast<int>(data.size())) != 1) {
    fail("AES-256-CBC");
  }
  // Often fewer bytes come out than went in: a first call with 32 gives 16, because the last full
  // block is held back in case it carries the padding.
  out.resize(start + static_cast<size_t>(written));
}

// On failure out returns to its former length. A true result shows only that the padding was well
// formed, which a wrong key can also yield by chance. The context is not set up again, so one
// object decrypts one ciphertext.
bool Aes256CbcDecryptor::finish(std::string& out) {
  const size_t start = out.size();
  out.resize(start + 16);
  int written = 0;
  const bool ok = EVP_DecryptFinal_ex(ctx_.get(), reinterpret_cast<unsigned char*>(out.data() + start), &written) == 1;
  out.resize(start + (ok ? static_cast<size_t>(written) : 0));
  return ok;
}

std::string random_bytes(size_t count) {
  std::string out(count, '\0');
  // A generator failure throws, so the zero-filled string is not returned as if it were random.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    fail("brak losowych bajtów");
  }
  return out;
}

}  // namespace ksef
