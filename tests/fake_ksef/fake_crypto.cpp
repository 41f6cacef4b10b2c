/*
 * Makes RSA key pairs with self-signed certificates and wraps OpenSSL's EVP calls for RSA-OAEP,
 * AES-256-CBC and SHA-256. The key pairs live in one process-wide list that grows on demand under
 * a mutex. The decrypting functions answer bad input with nullopt, so a caller can turn it into a
 * KSeF status, while encryption and key generation throw, because there a failure means the test
 * setup is broken.
 */
#include "fake_crypto.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "core/openssl_ptr.h"

#include <deque>
#include <mutex>
#include <stdexcept>

namespace fake_ksef {
namespace {


const unsigned char* bytes(std::string_view data) { return reinterpret_cast<const unsigned char*>(data.data()); }

// Two passes: without a buffer i2d_X509 gives the length, then it writes. It advances the pointer
// it is handed, hence the separate cursor.
std::string to_der(X509* cert) {
  int size = i2d_X509(cert, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  auto* cursor = reinterpret_cast<unsigned char*>(out.data());
  i2d_X509(cert, &cursor);
  return out;
}

std::string public_der(EVP_PKEY* key) {
  int size = i2d_PUBKEY(key, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  auto* cursor = reinterpret_cast<unsigned char*>(out.data());
  i2d_PUBKEY(key, &cursor);
  return out;
}

KeyPair make_key_pair(size_t index) {
  std::shared_ptr<EVP_PKEY> key(EVP_RSA_gen(2048), PkeyDeleter());
  core::X509Ptr cert(X509_new());
  if (!key || !cert) throw std::runtime_error("fake KSeF: key generation failed");
  // X.509 versions count from zero, so 2 means v3.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(index + 1));
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -86400L * 180);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400L * 365);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  std::string cn = "Fake KSeF key " + std::to_string(index + 1);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, bytes(cn), -1, -1, 0);
  // Issuer equals subject and the key signs its own certificate. Signing comes last because the
  // signature covers all the fields set above.
  X509_set_issuer_name(cert.get(), name);
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) throw std::runtime_error("fake KSeF: signing failed");
  return KeyPair{key, to_der(cert.get()), public_der(key.get())};
}

}  // namespace

void PkeyDeleter::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

const KeyPair& shared_key_pair(size_t index) {
  static std::mutex lock;
  static std::deque<KeyPair> pairs;  // deque: references stay valid as it grows
  // Held during generation as well, so two threads cannot both make the same index. Asking for
  // index 2 first makes pairs 0, 1 and 2.
  std::lock_guard guard(lock);
  while (pairs.size() <= index) pairs.push_back(make_key_pair(pairs.size()));
  return pairs[index];
}

std::optional<std::string> rsa_oaep_sha256_decrypt(EVP_PKEY* key, std::string_view data) {
  core::PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  // SHA-256 is set for both the OAEP digest and MGF1; a ciphertext made with another digest for
  // either fails to decrypt.
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) <= 0) {
    return std::nullopt;
  }
  size_t size = 0;
  // This first call gives an upper bound for the buffer; the second sets size to the real length,
  // hence the resize afterwards.
  if (EVP_PKEY_decrypt(ctx.get(), nullptr, &size, bytes(data), data.size()) <= 0) return std::nullopt;
  std::string out(size, '\0');
  if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &size, bytes(data),
                       data.size()) <= 0) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

namespace {

// AES-256-CBC with PKCS#7 one way or the other; nothing when the key, the IV or the padding is wrong.
std::optional<std::string> aes256_cbc(bool encrypt, std::string_view data, std::string_view key, std::string_view iv) {
  // EVP reads key and IV through bare pointers of fixed length, so a shorter view would be read
  // past its end.
  if (key.size() != 32 || iv.size() != 16) return std::nullopt;
  core::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex2(ctx.get(), EVP_aes_256_cbc(), bytes(key), bytes(iv), encrypt ? 1 : 0, nullptr) != 1) {
    return std::nullopt;
  }
  // Padding adds 1 to 16 bytes: 32 bytes of plain text become 48.
  std::string out(data.size() + 16, '\0');
  int written = 0, final_written = 0;
  auto* dest = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), dest, &written, bytes(data), static_cast<int>(data.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), dest + written, &final_written) != 1) {
    return std::nullopt;
  }
  // EVP_CipherFinal_ex writes the last block behind what EVP_CipherUpdate wrote, so the length is
  // the sum of both.
  out.resize(static_cast<size_t>(written + final_written));
  return out;
}

}  // namespace

std::string aes256_cbc_encrypt(std::string_view data, std::string_view key, std::string_view iv) {
  auto out = aes256_cbc(true, data, key, iv);
  if (!out) throw std::runtime_error("fake KSeF: AES-256-CBC");
  return *out;
}

std::optional<std::string> aes256_cbc_decrypt(std::string_view data, std::string_view key, std::string_view iv) {
  return aes256_cbc(false, data, key, iv);
}

std::string sha256_bytes(std::string_view data) {
  unsigned char digest[32];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), size);
}

}  // namespace fake_ksef
