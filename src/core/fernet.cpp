/*
 * Encrypts and decrypts Fernet tokens in slices, so that large data passes through cipher, MAC and
 * Base64 in one sweep. Writing starts from a header held in a carry buffer, then encrypts, feeds
 * the cipher text to the MAC, encodes it and ends with the tag. Reading reverses this through
 * TokenChars, which decodes pieces of any length and tells where in the raw token each slice lies.
 * Fernet::decrypt does it in a single pass and wipes the text if the MAC fails. Decryptor goes
 * over the characters twice, and its check_final has to succeed before decrypt gives out text.
 */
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
#include "core/base64_fast.h"
#include "core/openssl_ptr.h"
#include "platform/memory.h"

namespace core {
namespace {

constexpr uint8_t kVersion = 0x80;
constexpr size_t kHeaderSize = 1 + 8 + 16;  // version, time stamp, IV
constexpr size_t kMacSize = 32;
constexpr size_t kBlock = 16;
// Work is done in slices that stay in the L2 cache between the cipher, the MAC and Base64.
constexpr size_t kChunk = 24 * 1024;
// 24576 raw bytes make 32768 characters.
constexpr size_t kCharsPerSlice = kChunk / 3 * 4;
// A multiple of 3 leaves no unfinished Base64 group at the end of a slice, and a multiple of 16
// leaves no partial cipher block.
static_assert(kChunk % 3 == 0 && kChunk % kBlock == 0);

// ---- OpenSSL ----

[[noreturn]] void openssl_failure() { throw std::runtime_error("Błąd biblioteki OpenSSL podczas szyfrowania Fernet"); }

// The algorithm is fetched once per process and shared by later calls, as is the one in hmac().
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
  // Length 0 tells OpenSSL to measure the text itself.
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
  // A length other than 32 is refused, because callers compare or store exactly that many bytes.
  if (EVP_MAC_final(ctx, out, &len, kMacSize) != 1 || len != kMacSize) openssl_failure();
}

CipherCtxPtr start_cipher(const std::array<uint8_t, 16>& key, const uint8_t* iv, bool encrypt) {
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex2(ctx.get(), aes128cbc(), key.data(), iv, encrypt ? 1 : 0, nullptr) != 1)
    openssl_failure();
  return ctx;
}

bool in_url_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Characters outside the URL-safe alphabet, such as line breaks and "=", are dropped before
// decoding. A usual 44-character key leaves 43, which decode to the required 32 bytes.
std::optional<std::string> decode_key(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text)
    if (in_url_alphabet(c)) kept += c;
  auto bytes = base64_decode(kept);
  if (!bytes || bytes->size() != 32) return std::nullopt;
  return bytes;
}

}  // namespace

bool is_valid_fernet_key(std::string_view text) { return decode_key(text).has_value(); }

Fernet::Fernet(std::string_view key_b64) {
  auto key = decode_key(key_b64);
  if (!key) throw InvalidFernetKey();
  // The first half of the key signs and the second half encrypts; swapping them would make
  // existing tokens unreadable.
  std::memcpy(signing_key_.data(), key->data(), 16);
  std::memcpy(encryption_key_.data(), key->data() + 16, 16);
  OPENSSL_cleanse(key->data(), key->size());
  // The keyed context serves as a template. It is not fed data itself: keyed_mac duplicates it for
  // each token, which saves setting up the key again.
  mac_key_ = std::shared_ptr<EVP_MAC_CTX>(start_hmac(signing_key_).release(), EVP_MAC_CTX_free);
}

Fernet::~Fernet() {
  OPENSSL_cleanse(signing_key_.data(), signing_key_.size());
  OPENSSL_cleanse(encryption_key_.data(), encryption_key_.size());
}

std::string Fernet::generate_key() {
  unsigned char key[32];
  if (RAND_bytes(key, sizeof key) != 1) openssl_failure();
  // The raw bytes are wiped once encoded; the returned text is the key itself and remains the
  // caller's to protect.
  std::string text = base64url_encode(std::string_view(reinterpret_cast<char*>(key), sizeof key));
  OPENSSL_cleanse(key, sizeof key);
  return text;
}


MacCtxPtr Fernet::keyed_mac() const {
  MacCtxPtr ctx(EVP_MAC_CTX_dup(mac_key_.get()));
  if (!ctx) openssl_failure();
  return ctx;
}

// ---- writing a token ----

struct Fernet::Encryptor::State {
  MacCtxPtr mac;
  CipherCtxPtr cipher;
  // Raw token bytes not yet written as Base64: the header at first, then fewer than 3.
  uint8_t carry[kHeaderSize + 2] = {};
  size_t carry_n = 0;
  // Cipher text of the slice that update() is working on, sized for the largest piece passed.
  std::vector<uint8_t> slice;

  // Writes the bytes as Base64 after those carried, and carries the bytes of an unfinished group.
  size_t encode(const uint8_t* raw, size_t n, char* out) {
    size_t written = 0;
    if (carry_n) {
      // Tops the carry up to a full group. The header's 25 bytes take 2 more, and the 27 become 36
      // characters, which is why the buffer has two spare bytes.
      const size_t take = std::min(n, (3 - carry_n % 3) % 3);
      std::memcpy(carry + carry_n, raw, take);
      carry_n += take;
      raw += take;
      n -= take;
      const size_t whole = carry_n / 3 * 3;
      written = base64url_encode_groups(carry, whole, out);
      std::memmove(carry, carry + whole, carry_n - whole);
      carry_n -= whole;
      if (carry_n) return written;  // n is 0: the group waits for the next bytes
    }
    const size_t whole = n / 3 * 3;
    written += base64url_encode_groups(raw, whole, out + written);
    // At most two bytes are left, to be joined by the next call or by finish().
    std::memcpy(carry, raw + whole, n - whole);
    carry_n = n - whole;
    return written;
  }
};

// Draws a fresh random IV for the token and stamps it with the current time in seconds.
Fernet::Encryptor::Encryptor(const Fernet& key) : Encryptor(key, static_cast<uint64_t>(std::time(nullptr)), [] {
  std::array<uint8_t, 16> iv;
  if (RAND_bytes(iv.data(), iv.size()) != 1) openssl_failure();
  return iv;
}()) {}

// The header is laid out as version, time stamp and IV, and waits in the carry until cipher text
// follows it. The MAC has to see it first, because the tag covers header and cipher text in that
// order.
Fernet::Encryptor::Encryptor(const Fernet& key, uint64_t timestamp, const std::array<uint8_t, 16>& iv)
    : s_(std::make_unique<State>()) {
  s_->carry[s_->carry_n++] = kVersion;
  // Puts the highest byte first, so the time stamp is big-endian on any machine.
  for (int i = 7; i >= 0; --i) s_->carry[s_->carry_n++] = static_cast<uint8_t>(timestamp >> (8 * i));
  std::memcpy(&s_->carry[s_->carry_n], iv.data(), iv.size());
  s_->carry_n += iv.size();
  s_->mac = key.keyed_mac();
  mac_update(s_->mac.get(), s_->carry, s_->carry_n);
  s_->cipher = start_cipher(key.encryption_key_, iv.data(), true);
}

Fernet::Encryptor::~Encryptor() = default;

uint64_t Fernet::Encryptor::token_size(uint64_t plain_size) {
  // Padding adds 1 to 16 bytes, so 16 bytes of text need two blocks. Five bytes give 25 + 16 + 32
  // = 73 raw bytes and, in groups of three rounded up, 100 characters.
  const uint64_t raw = kHeaderSize + (plain_size / kBlock + 1) * kBlock + kMacSize;
  return (raw + 2) / 3 * 4;
}

// The output length can differ from the input, since the cipher keeps an unfinished block: 10
// bytes give nothing, and 10 more give 16. The buffer needs room for the text plus one block.
size_t Fernet::Encryptor::cipher(std::string_view plain, uint8_t* raw) {
  size_t produced = 0;
  // OpenSSL takes lengths as int, so larger input goes in pieces of 1 GiB.
  for (size_t off = 0; off < plain.size(); off += size_t{1} << 30) {
    const int n = static_cast<int>(std::min(plain.size() - off, size_t{1} << 30));
    int len = 0;
    if (EVP_EncryptUpdate(s_->cipher.get(), raw + produced, &len, reinterpret_cast<const uint8_t*>(plain.data()) + off, n) != 1)
      openssl_failure();
    produced += static_cast<size_t>(len);
  }
  return produced;
}

// Takes the output of cipher() in the order it was produced; the MAC runs over raw cipher text,
// not over its Base64 form.
size_t Fernet::Encryptor::seal(const uint8_t* raw, size_t n, char* out) {
  mac_update(s_->mac.get(), raw, n);
  return s_->encode(raw, n, out);
}

// One pass: each slice is encrypted, fed to the MAC and written as Base64 while it is in cache.
size_t Fernet::Encryptor::update(std::string_view plain, char* out) {
  State& s = *s_;
  size_t written = 0;
  // The extra block is for bytes held back by an earlier call that come out with this one. The
  // buffer grows when needed and is reused otherwise.
  if (s.slice.size() < std::min(kChunk, plain.size()) + kBlock) s.slice.resize(std::min(kChunk, plain.size()) + kBlock);
  for (size_t off = 0; off < plain.size(); off += kChunk) {
    const size_t n = cipher(plain.substr(off, kChunk), s.slice.data());
    written += seal(s.slice.data(), n, out + written);
  }
  return written;
}

// Ends the token: the padded last block goes to the MAC, then the tag is taken and encoded right
// behind it. The tag is not fed to the MAC. Nothing may be added afterwards, because both contexts
// are finished.
size_t Fernet::Encryptor::finish(char* out) {
  State& s = *s_;
  uint8_t last[kBlock + kMacSize];
  int produced = 0;
  if (EVP_EncryptFinal_ex(s.cipher.get(), last, &produced) != 1) openssl_failure();
  mac_update(s.mac.get(), last, static_cast<size_t>(produced));
  mac_final(s.mac.get(), last + produced);
  size_t written = s.encode(last, static_cast<size_t>(produced) + kMacSize, out);
  // One or two bytes left over become a padded group of four characters. A 73-byte token has one
  // left, hence "==" at its end.
  if (s.carry_n) {
    base64url_encode_tail(s.carry, s.carry_n, out + written);
    written += 4;
    s.carry_n = 0;
  }
  return written;
}

namespace {

// The whole token of `plain`, built a slice at a time in a small buffer and appended to the
// result, so that the result is written once and never cleared first.
std::string whole_token(Fernet::Encryptor& encryptor, std::string_view plain) {
  std::string out;
  // Reserves the exact final size, so appending does not move the text.
  out.reserve(Fernet::Encryptor::token_size(plain.size()));
  platform::prefer_huge_pages(out.data(), out.capacity());
  std::vector<char> chars(Fernet::Encryptor::max_output(std::min(kChunk, plain.size())) + Fernet::Encryptor::FINISH_OUTPUT);
  for (size_t off = 0; off < plain.size(); off += kChunk)
    out.append(chars.data(), encryptor.update(plain.substr(off, kChunk), chars.data()));
  out.append(chars.data(), encryptor.finish(chars.data()));
  return out;
}

}  // namespace

std::string Fernet::encrypt(std::string_view plain) const {
  Encryptor encryptor(*this);
  return whole_token(encryptor, plain);
}

// With time stamp and IV given, the same text and key yield the same token.
std::string Fernet::encrypt_at(std::string_view plain, uint64_t timestamp, const std::array<uint8_t, 16>& iv) const {
  Encryptor encryptor(*this, timestamp, iv);
  return whole_token(encryptor, plain);
}

// ---- reading a token ----

namespace {

// The sizes of a token, from its characters; throws InvalidToken for a size no token has.
struct TokenShape {
  size_t chars = 0;    // without the padding
  size_t raw = 0;      // decoded bytes
  size_t body = 0;     // cipher text
  size_t signed_end() const { return kHeaderSize + body; }
};

// Works out the layout from lengths alone, before anything is decoded. For 100 characters with two
// "=", 98 remain, making 24 * 3 + 1 = 73 raw bytes and a body of 16.
TokenShape token_shape(size_t token_size, size_t padding) {
  TokenShape t;
  if (padding > 2 || padding > token_size) throw InvalidToken();
  t.chars = token_size - padding;
  // A lone character beyond full groups cannot hold a byte. Padding may be left out, but if
  // present it must complete a group of four.
  if (t.chars % 4 == 1 || (padding && token_size % 4 != 0)) throw InvalidToken();
  t.raw = t.chars / 4 * 3 + (t.chars % 4 ? t.chars % 4 - 1 : 0);
  // Even empty text is padded to one block, so no token has fewer than 73 raw bytes.
  if (t.raw < kHeaderSize + kBlock + kMacSize) throw InvalidToken();
  t.body = t.raw - kHeaderSize - kMacSize;
  if (t.body % kBlock != 0) throw InvalidToken();
  return t;
}

size_t padding_of(std::string_view token) {
  size_t pad = 0;
  while (pad < 2 && pad < token.size() && token[token.size() - 1 - pad] == '=') ++pad;
  return pad;
}

// Decodes a token's characters given in pieces of any size into raw bytes, a slice at a time,
// handing each slice with its offset in the raw token to the sink.
class TokenChars {
 public:
  explicit TokenChars(const TokenShape& shape) : shape_(shape), slice_(std::min(kChunk, shape.raw) + 8) {}

  template <class Sink>
  void feed(std::string_view chars, Sink&& sink) {
    // Skips what is still expected and inspects the surplus. The expected count is clamped at
    // zero, so padding split over several pieces is accepted.
    for (char c : chars.substr(std::min(chars.size(), shape_.chars - std::min(shape_.chars, seen_))))
      if (c != '=') throw InvalidToken();  // only the padding may follow the characters
    chars = chars.substr(0, std::min(chars.size(), shape_.chars - std::min(shape_.chars, seen_)));
    seen_ += chars.size();
    if (carry_n_) {  // complete the group begun by the last piece
      const size_t take = std::min(chars.size(), 4 - carry_n_);
      std::memcpy(carry_ + carry_n_, chars.data(), take);
      carry_n_ += take;
      chars.remove_prefix(take);
      if (carry_n_ == 4) {
        if (!base64url_decode_quads(carry_, 4, slice_.data())) throw InvalidToken();
        emit(3, sink);
        carry_n_ = 0;
      }
    }
    while (chars.size() >= 4) {
      // Takes whole groups of four, at most one slice at a time.
      const size_t n = std::min(kCharsPerSlice, chars.size() / 4 * 4);
      if (!base64url_decode_quads(chars.data(), n, slice_.data())) throw InvalidToken();
      emit(n / 4 * 3, sink);
      chars.remove_prefix(n);
    }
    // Keeps up to three characters for the next piece. If the group above is still incomplete,
    // nothing is left here and the carry stays as it is.
    std::memcpy(carry_ + carry_n_, chars.data(), chars.size());
    carry_n_ += chars.size();
    // Two characters left give one byte and three give two, hence the count minus one.
    if (seen_ == shape_.chars && carry_n_) {  // the final partial group
      if (!base64url_decode_tail(carry_, carry_n_, slice_.data())) throw InvalidToken();
      emit(carry_n_ - 1, sink);
      carry_n_ = 0;
    }
  }

  bool done() const { return seen_ == shape_.chars && carry_n_ == 0; }

 private:
  template <class Sink>
  void emit(size_t n, Sink& sink) {
    sink(slice_.data(), n, raw_pos_);
    raw_pos_ += n;
  }

  TokenShape shape_;
  std::vector<uint8_t> slice_;
  size_t seen_ = 0, raw_pos_ = 0;
  char carry_[4] = {};
  size_t carry_n_ = 0;
};

// Splits raw bytes at `at` (an offset in the raw token): the part before it and the rest.
struct Split {
  size_t before, after;
};
Split split_at(size_t offset, size_t n, size_t at) {
  // A slice at offset 20 with 10 bytes, split at 25, gives 5 and 5. Testing the offset first keeps
  // the unsigned subtraction from wrapping once the boundary is passed.
  const size_t before = offset >= at ? 0 : std::min(n, at - offset);
  return {before, n - before};
}

// Checks the padding of the last block and gives how many bytes of it are plain text.
size_t unpadded(const uint8_t* last_block) {
  const uint8_t padding = last_block[kBlock - 1];
  // The last byte tells how many bytes were added, 1 to 16, and all of them must hold that number.
  // A 3 leaves 13 bytes of text, a 16 leaves none.
  if (padding == 0 || padding > kBlock) throw InvalidToken();
  for (size_t i = kBlock - padding; i < kBlock; ++i)
    if (last_block[i] != padding) throw InvalidToken();
  return kBlock - padding;
}

}  // namespace

// One pass: each slice is decoded, fed to the MAC and decrypted while it is in cache, and the
// plain text appended to the result, which is wiped unless the MAC matches.
std::string Fernet::decrypt(std::string_view token) const {
  const TokenShape shape = token_shape(token.size(), padding_of(token));
  uint8_t header[kHeaderSize];
  uint8_t tag[kMacSize];
  std::string out;
  out.reserve(shape.body);
  platform::prefer_huge_pages(out.data(), out.capacity());
  // Decryption may write a block more than it was given, so the buffer is larger than a slice.
  std::vector<uint8_t> plain(std::min(kChunk, shape.raw) + 2 * kBlock);
  MacCtxPtr mac = keyed_mac();
  CipherCtxPtr cipher;
  TokenChars chars(shape);
  chars.feed(token, [&](const uint8_t* raw, size_t n, size_t offset) {
    const Split h = split_at(offset, n, kHeaderSize);
    if (h.before) {
      std::memcpy(header + offset, raw, h.before);
      mac_update(mac.get(), raw, h.before);
    }
    const Split b = split_at(offset + h.before, h.after, shape.signed_end());
    if (b.before) {
      // The first cipher text arrives after the full header, so version and IV are ready here. The
      // IV starts at byte 9, behind the version and the 8-byte time stamp.
      if (!cipher) {
        if (header[0] != kVersion) throw InvalidToken();
        cipher = start_cipher(encryption_key_, header + 9, false);
        // With padding off, OpenSSL releases the last block too and passes no judgement on it; the
        // padding is examined after the MAC has been compared.
        EVP_CIPHER_CTX_set_padding(cipher.get(), 0);
      }
      const uint8_t* part = raw + h.before;
      mac_update(mac.get(), part, b.before);
      int len = 0;
      if (EVP_DecryptUpdate(cipher.get(), plain.data(), &len, part, static_cast<int>(b.before)) != 1) throw InvalidToken();
      out.append(reinterpret_cast<const char*>(plain.data()), static_cast<size_t>(len));
    }
    // What lies behind the signed part is the tag. It may be spread over two slices, so its place
    // is computed from the offset.
    if (b.after) std::memcpy(tag + (offset + h.before + b.before - shape.signed_end()), raw + h.before + b.before, b.after);
  });
  OPENSSL_cleanse(plain.data(), plain.size());
  uint8_t expected[kMacSize];
  mac_final(mac.get(), expected);
  // CRYPTO_memcmp takes the same time wherever the first difference lies. A short token, a wrong
  // tag and an incomplete body all end in the same exception.
  if (!chars.done() || out.size() != shape.body || CRYPTO_memcmp(expected, tag, kMacSize) != 0) {
    OPENSSL_cleanse(out.data(), out.size());
    throw InvalidToken();
  }
  // A body of 32 bytes whose padding is 3 keeps 16 + 13 = 29 bytes.
  out.resize(shape.body - kBlock + unpadded(reinterpret_cast<const uint8_t*>(out.data()) + shape.body - kBlock));
  return out;
}

struct Fernet::Decryptor::State {
  State(const Fernet& key, const TokenShape& s) : fernet(key), shape(s), chars(s) {}
  // A reference, so the key object has to outlive the decryptor.
  const Fernet& fernet;
  TokenShape shape;
  TokenChars chars;
  MacCtxPtr mac;
  uint8_t header[kHeaderSize] = {};
  uint8_t tag[kMacSize] = {};
  size_t checked_bytes = 0;  // token bytes given to check_bytes()
  bool checked = false;
  CipherCtxPtr cipher;
  uint8_t last[kBlock] = {};  // the last block of plain text, held back for its padding
  size_t last_fill = 0;
};

// Calls follow a fixed order: the whole token through check(), or through decode() and
// check_bytes(), then check_final(), then the same characters again through decrypt(), and
// decrypt_final() last.
Fernet::Decryptor::Decryptor(const Fernet& key, size_t token_size, size_t padding)
    : s_(std::make_unique<State>(key, token_shape(token_size, padding))) {
  s_->mac = key.keyed_mac();
}

Fernet::Decryptor::~Decryptor() = default;

void Fernet::Decryptor::check(std::string_view chars) {
  s_->chars.feed(chars, [&](const uint8_t* raw, size_t n, size_t) { check_bytes(raw, n); });
}

// Decodes without touching the MAC, so the caller still has to pass the bytes to check_bytes() in
// token order.
size_t Fernet::Decryptor::decode(std::string_view chars, uint8_t* raw) {
  size_t written = 0;
  s_->chars.feed(chars, [&](const uint8_t* part, size_t n, size_t) {
    std::memcpy(raw + written, part, n);
    written += n;
  });
  return written;
}

void Fernet::Decryptor::check_bytes(const uint8_t* raw, size_t n) {
  State& s = *s_;
  // The position comes from a running count, so the bytes must arrive in order and without gaps.
  const size_t offset = s.checked_bytes;
  s.checked_bytes += n;
  const Split h = split_at(offset, n, kHeaderSize);
  if (h.before) std::memcpy(s.header + offset, raw, h.before);
  const Split b = split_at(offset, n, s.shape.signed_end());
  mac_update(s.mac.get(), raw, b.before);
  if (b.after) {
    const size_t tag_at = offset + b.before - s.shape.signed_end();
    // Bytes beyond the 32 of the tag would run past its buffer.
    if (tag_at + b.after > kMacSize) throw InvalidToken();
    std::memcpy(s.tag + tag_at, raw + b.before, b.after);
  }
}

void Fernet::Decryptor::check_final() {
  State& s = *s_;
  uint8_t expected[kMacSize];
  mac_final(s.mac.get(), expected);
  // Complete decoding alone is not enough: the byte count also proves that everything decoded
  // reached the MAC.
  if (!s.chars.done() || s.checked_bytes != s.shape.raw || s.header[0] != kVersion || CRYPTO_memcmp(expected, s.tag, kMacSize) != 0) throw InvalidToken();
  s.checked = true;
  // Starts reading from the first character again for the second pass, with the IV taken from the
  // header just verified.
  s.chars = TokenChars(s.shape);
  s.cipher = start_cipher(s.fernet.encryption_key_, s.header + 9, false);
  EVP_CIPHER_CTX_set_padding(s.cipher.get(), 0);
}

size_t Fernet::Decryptor::decrypt(std::string_view chars, char* out) {
  State& s = *s_;
  if (!s.checked) throw InvalidToken();
  size_t written = 0;
  // The final block is kept out of the caller's buffer, because how much of it is text is known
  // after its padding is read. With a 16-byte body, this boundary equals the end of the header.
  const size_t last_start = s.shape.signed_end() - kBlock;
  s.chars.feed(chars, [&](const uint8_t* raw, size_t n, size_t offset) {
    const Split h = split_at(offset, n, kHeaderSize);
    const Split body = split_at(offset + h.before, h.after, last_start);
    const Split last = split_at(offset + h.before + body.before, body.after, s.shape.signed_end());
    int len = 0;
    if (body.before) {
      if (EVP_DecryptUpdate(s.cipher.get(), reinterpret_cast<uint8_t*>(out) + written, &len, raw + h.before,
                            static_cast<int>(body.before)) != 1)
        throw InvalidToken();
      written += static_cast<size_t>(len);
    }
    if (last.before) {
      // The final block may come in several parts; the cipher collects them and writes 16 bytes
      // when it is complete.
      if (EVP_DecryptUpdate(s.cipher.get(), s.last + s.last_fill, &len, raw + h.before + body.before,
                            static_cast<int>(last.before)) != 1)
        throw InvalidToken();
      s.last_fill += static_cast<size_t>(len);
    }
  });
  return written;
}

// The final block adds 0 to 15 bytes to this, since at least one of its bytes is padding.
uint64_t Fernet::Decryptor::plain_size_at_least() const { return s_->shape.body - kBlock; }

size_t Fernet::Decryptor::decrypt_final(char* out) {
  State& s = *s_;
  // Refuses to finish unless the second pass has also read the whole token and filled the final
  // block.
  if (!s.checked || !s.chars.done() || s.last_fill != kBlock) throw InvalidToken();
  const size_t n = unpadded(s.last);
  std::memcpy(out, s.last, n);
  OPENSSL_cleanse(s.last, sizeof s.last);
  return n;
}

}  // namespace core
