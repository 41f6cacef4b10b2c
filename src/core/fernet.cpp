#include "core/fernet.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "core/base64.h"
#include "core/openssl_ptr.h"

namespace core {
namespace {

constexpr uint8_t kVersion = 0x80;
constexpr size_t kHeaderSize = 1 + 8 + 16;  // version, time stamp, IV
constexpr size_t kMacSize = 32;
constexpr size_t kBlock = 16;
// Work is done in slices that stay in the L2 cache between the cipher, the MAC and Base64.
constexpr size_t kChunk = 48 * 1024;
static_assert(kChunk % 3 == 0 && kChunk % kBlock == 0);

// ---- URL-safe Base64, fast paths over whole groups ----

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Two output characters for every 12-bit value.
struct PairTable {
  uint16_t v[4096];
  constexpr PairTable() : v() {
    for (int i = 0; i < 4096; ++i) {
      const auto hi = static_cast<uint8_t>(kAlphabet[i >> 6]);
      const auto lo = static_cast<uint8_t>(kAlphabet[i & 63]);
      v[i] = static_cast<uint16_t>(hi | (lo << 8));
    }
  }
};
constexpr PairTable kPairs;

struct DecodeTable {
  int8_t v[256];
  constexpr DecodeTable() : v() {
    for (auto& x : v) x = -1;
    for (int i = 0; i < 64; ++i) v[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  }
};
constexpr DecodeTable kDecode;

// n is a multiple of 3; writes n / 3 * 4 characters.
void encode_groups(const uint8_t* in, size_t n, char* out) {
  for (size_t i = 0; i < n; i += 3, out += 4) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    const uint16_t a = kPairs.v[v >> 12];
    const uint16_t b = kPairs.v[v & 0xFFF];
    out[0] = static_cast<char>(a & 0xFF);
    out[1] = static_cast<char>(a >> 8);
    out[2] = static_cast<char>(b & 0xFF);
    out[3] = static_cast<char>(b >> 8);
  }
}

// The last one or two bytes, padded to four characters.
void encode_tail(const uint8_t* in, size_t n, char* out) {
  const uint32_t v = (uint32_t{in[0]} << 16) | (n > 1 ? uint32_t{in[1]} << 8 : 0u);
  out[0] = kAlphabet[(v >> 18) & 63];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
  out[3] = '=';
}

// Twelve bits for every pair of characters; 0xFFFF marks a pair with a foreign character.
struct PairDecodeTable {
  uint16_t v[65536];
  constexpr PairDecodeTable() : v() {
    for (int i = 0; i < 65536; ++i) {
      const int a = kDecode.v[i & 0xFF], b = kDecode.v[i >> 8];
      v[i] = (a < 0 || b < 0) ? 0xFFFF : static_cast<uint16_t>((a << 6) | b);
    }
  }
};
constexpr PairDecodeTable kPairDecode;

// n characters (any length but 1 modulo 4) into n * 3 / 4 bytes; false on a foreign character.
bool decode_chars(const char* in, size_t n, uint8_t* out) {
  const auto* p = reinterpret_cast<const uint8_t*>(in);
  size_t i = 0;
  uint16_t bad = 0;
  for (; i + 4 <= n; i += 4, out += 3) {
    const uint16_t hi = kPairDecode.v[p[i] | (p[i + 1] << 8)];
    const uint16_t lo = kPairDecode.v[p[i + 2] | (p[i + 3] << 8)];
    bad |= static_cast<uint16_t>((hi | lo) & 0xF000);
    const uint32_t v = (uint32_t{hi} << 12) | lo;
    out[0] = static_cast<uint8_t>(v >> 16);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v);
  }
  if (bad) return false;
  uint32_t acc = 0;
  int bits = 0;
  for (; i < n; ++i) {
    const int x = kDecode.v[p[i]];
    if (x < 0) return false;
    acc = (acc << 6) | uint32_t(x);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *out++ = static_cast<uint8_t>(acc >> bits);
    }
  }
  return true;
}

// ---- OpenSSL ----

[[noreturn]] void openssl_failure() { throw std::runtime_error("Błąd biblioteki OpenSSL podczas szyfrowania Fernet"); }

const EVP_CIPHER* aes128cbc() {
  static const CipherPtr cipher(EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr));
  if (!cipher) openssl_failure();
  return cipher.get();
}

EVP_MAC* hmac() {
  static const MacPtr mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
  if (!mac) openssl_failure();
  return mac.get();
}

MacCtxPtr start_hmac(const std::array<uint8_t, 16>& key) {
  MacCtxPtr ctx(EVP_MAC_CTX_new(hmac()));
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_end()};
  if (!ctx || EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1) openssl_failure();
  return ctx;
}

void mac_update(EVP_MAC_CTX* ctx, const uint8_t* data, size_t n) {
  if (n && EVP_MAC_update(ctx, data, n) != 1) openssl_failure();
}

void mac_final(EVP_MAC_CTX* ctx, uint8_t* out) {
  size_t len = 0;
  if (EVP_MAC_final(ctx, out, &len, kMacSize) != 1 || len != kMacSize) openssl_failure();
}

CipherCtxPtr start_cipher(const std::array<uint8_t, 16>& key, const uint8_t* iv, bool encrypt) {
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex2(ctx.get(), aes128cbc(), key.data(), iv, encrypt ? 1 : 0, nullptr) != 1)
    openssl_failure();
  return ctx;
}

std::optional<std::string> decode_key(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text)
    if (kDecode.v[static_cast<uint8_t>(c)] >= 0) kept += c;
  auto bytes = base64_decode(kept);
  if (!bytes || bytes->size() != 32) return std::nullopt;
  return bytes;
}

}  // namespace

bool is_valid_fernet_key(std::string_view text) { return decode_key(text).has_value(); }

Fernet::Fernet(std::string_view key_b64) {
  auto key = decode_key(key_b64);
  if (!key) throw InvalidFernetKey();
  std::memcpy(signing_key_.data(), key->data(), 16);
  std::memcpy(encryption_key_.data(), key->data() + 16, 16);
  OPENSSL_cleanse(key->data(), key->size());
}

Fernet::~Fernet() {
  OPENSSL_cleanse(signing_key_.data(), signing_key_.size());
  OPENSSL_cleanse(encryption_key_.data(), encryption_key_.size());
}

std::string Fernet::generate_key() {
  unsigned char key[32];
  if (RAND_bytes(key, sizeof key) != 1) openssl_failure();
  std::string text = base64url_encode(std::string_view(reinterpret_cast<char*>(key), sizeof key));
  OPENSSL_cleanse(key, sizeof key);
  return text;
}

std::string Fernet::encrypt(std::string_view plain) const {
  std::array<uint8_t, 16> iv;
  if (RAND_bytes(iv.data(), iv.size()) != 1) openssl_failure();
  return encrypt_at(plain, static_cast<uint64_t>(std::time(nullptr)), iv);
}

// One pass: each slice is encrypted, fed to the MAC and written as Base64 while it is in cache.
std::string Fernet::encrypt_at(std::string_view plain, uint64_t timestamp, const std::array<uint8_t, 16>& iv) const {
  const size_t ct_size = (plain.size() / kBlock + 1) * kBlock;
  const size_t raw_size = kHeaderSize + ct_size + kMacSize;
  std::string out((raw_size + 2) / 3 * 4, '\0');
  char* dst = out.data();

  std::vector<uint8_t> slice(kHeaderSize + kChunk + 2 * kBlock + kMacSize);
  size_t fill = 0;
  slice[fill++] = kVersion;
  for (int i = 7; i >= 0; --i) slice[fill++] = static_cast<uint8_t>(timestamp >> (8 * i));
  std::memcpy(&slice[fill], iv.data(), iv.size());
  fill += iv.size();

  auto mac = start_hmac(signing_key_);
  mac_update(mac.get(), slice.data(), fill);
  auto cipher = start_cipher(encryption_key_, iv.data(), true);

  auto flush_groups = [&] {
    const size_t whole = fill / 3 * 3;
    encode_groups(slice.data(), whole, dst);
    dst += whole / 3 * 4;
    std::memmove(slice.data(), slice.data() + whole, fill - whole);
    fill -= whole;
  };

  const auto* src = reinterpret_cast<const uint8_t*>(plain.data());
  for (size_t off = 0; off < plain.size(); off += kChunk) {
    const int n = static_cast<int>(std::min(kChunk, plain.size() - off));
    int produced = 0;
    if (EVP_EncryptUpdate(cipher.get(), &slice[fill], &produced, src + off, n) != 1) openssl_failure();
    mac_update(mac.get(), &slice[fill], static_cast<size_t>(produced));
    fill += static_cast<size_t>(produced);
    flush_groups();
  }
  int produced = 0;
  if (EVP_EncryptFinal_ex(cipher.get(), &slice[fill], &produced) != 1) openssl_failure();
  mac_update(mac.get(), &slice[fill], static_cast<size_t>(produced));
  fill += static_cast<size_t>(produced);
  mac_final(mac.get(), &slice[fill]);
  fill += kMacSize;
  flush_groups();
  if (fill) encode_tail(slice.data(), fill, dst);
  return out;
}

// Base64 is decoded slice by slice into the result buffer while the MAC runs over each slice;
// only when the MAC matches is the cipher text decrypted, in place.
std::string Fernet::decrypt(std::string_view token) const {
  size_t pad = 0;
  while (pad < 2 && pad < token.size() && token[token.size() - 1 - pad] == '=') ++pad;
  const std::string_view chars = token.substr(0, token.size() - pad);
  if (chars.size() % 4 == 1 || (pad && (chars.size() + pad) % 4 != 0)) throw InvalidToken();
  const size_t raw_size = chars.size() / 4 * 3 + (chars.size() % 4 ? chars.size() % 4 - 1 : 0);
  if (raw_size < kHeaderSize + kBlock + kMacSize) throw InvalidToken();
  const size_t ct_size = raw_size - kHeaderSize - kMacSize;
  if (ct_size % kBlock != 0) throw InvalidToken();

  uint8_t header[kHeaderSize];
  uint8_t tag[kMacSize];
  std::string out(ct_size, '\0');
  auto* body = reinterpret_cast<uint8_t*>(out.data());
  auto mac = start_hmac(signing_key_);

  constexpr size_t kCharsPerSlice = kChunk / 3 * 4;
  std::vector<uint8_t> slice(kChunk);
  size_t pos = 0;  // offset in the raw token of slice[0]
  for (size_t at = 0; at < chars.size(); at += kCharsPerSlice) {
    const size_t nchars = std::min(kCharsPerSlice, chars.size() - at);
    if (nchars % 4 == 1 || !decode_chars(chars.data() + at, nchars, slice.data())) throw InvalidToken();
    const size_t n = nchars / 4 * 3 + (nchars % 4 ? nchars % 4 - 1 : 0);
    const size_t signed_end = kHeaderSize + ct_size;
    mac_update(mac.get(), slice.data(), pos < signed_end ? std::min(n, signed_end - pos) : 0);
    for (size_t i = 0; i < n;) {  // scatter into header, body and tag
      const size_t r = pos + i;
      if (r < kHeaderSize) {
        const size_t k = std::min(n - i, kHeaderSize - r);
        std::memcpy(header + r, &slice[i], k);
        i += k;
      } else if (r < signed_end) {
        const size_t k = std::min(n - i, signed_end - r);
        std::memcpy(body + (r - kHeaderSize), &slice[i], k);
        i += k;
      } else {
        const size_t k = n - i;
        std::memcpy(tag + (r - signed_end), &slice[i], k);
        i += k;
      }
    }
    pos += n;
  }

  if (header[0] != kVersion) throw InvalidToken();
  uint8_t expected[kMacSize];
  mac_final(mac.get(), expected);
  if (CRYPTO_memcmp(expected, tag, kMacSize) != 0) throw InvalidToken();

  // Padding is checked here rather than by OpenSSL so that every slice decrypts exactly in place.
  auto cipher = start_cipher(encryption_key_, header + 9, false);
  EVP_CIPHER_CTX_set_padding(cipher.get(), 0);
  for (size_t off = 0; off < ct_size; off += kChunk) {
    const int n = static_cast<int>(std::min(kChunk, ct_size - off));
    int len = 0;
    if (EVP_DecryptUpdate(cipher.get(), body + off, &len, body + off, n) != 1 || len != n) throw InvalidToken();
  }
  const uint8_t padding = body[ct_size - 1];
  if (padding == 0 || padding > kBlock) throw InvalidToken();
  for (size_t i = ct_size - padding; i < ct_size; ++i)
    if (body[i] != padding) throw InvalidToken();
  out.resize(ct_size - padding);
  return out;
}

}  // namespace core
