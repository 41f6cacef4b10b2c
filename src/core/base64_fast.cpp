#include "core/base64_fast.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVIR_BASE64_AVX2 1
#endif

namespace core {
namespace {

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

size_t encode_scalar(const uint8_t* in, size_t n, char* out) {
  for (size_t i = 0; i < n; i += 3, out += 4) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    const uint16_t a = kPairs.v[v >> 12];
    const uint16_t b = kPairs.v[v & 0xFFF];
    out[0] = static_cast<char>(a & 0xFF);
    out[1] = static_cast<char>(a >> 8);
    out[2] = static_cast<char>(b & 0xFF);
    out[3] = static_cast<char>(b >> 8);
  }
  return n / 3 * 4;
}

bool decode_scalar(const char* in, size_t n, uint8_t* out) {
  const auto* p = reinterpret_cast<const uint8_t*>(in);
  int bad = 0;
  for (size_t i = 0; i < n; i += 4, out += 3) {
    const int a = kDecode.v[p[i]], b = kDecode.v[p[i + 1]], c = kDecode.v[p[i + 2]], d = kDecode.v[p[i + 3]];
    bad |= a | b | c | d;
    const uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
    out[0] = static_cast<uint8_t>(v >> 16);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v);
  }
  return bad >= 0;
}

#ifdef TAVIR_BASE64_AVX2

// 24 bytes in, 32 characters out per step: the bytes of each lane are spread to four 6-bit
// values (Muła's multiply-shift method), which a small table then turns into characters.
__attribute__((target("avx2"))) size_t encode_avx2(const uint8_t* in, size_t n, char* out) {
  const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                          1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  // Offsets from a 6-bit value to its character, by range: A-Z, a-z, 0-9 (ten entries), "-", "_".
  const __m256i offsets = _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -17, 32, 0, 0,  //
                                           65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -17, 32, 0, 0);
  size_t i = 0;
  char* o = out;
  for (; i + 28 <= n; i += 24, o += 32) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 12));
    __m256i v = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), spread);
    const __m256i t0 = _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0fc0fc00)), _mm256_set1_epi32(0x04000040));
    const __m256i t1 = _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003f03f0)), _mm256_set1_epi32(0x01000010));
    v = _mm256_or_si256(t0, t1);
    __m256i index = _mm256_subs_epu8(v, _mm256_set1_epi8(51));
    index = _mm256_sub_epi8(index, _mm256_cmpgt_epi8(v, _mm256_set1_epi8(25)));
    v = _mm256_add_epi8(v, _mm256_shuffle_epi8(offsets, index));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
  }
  return static_cast<size_t>(o - out) + encode_scalar(in + i, n - i, o);
}

// 32 characters in, 24 bytes out per step (Muła's and Lemire's method): two nibble tables tell
// the characters outside the alphabet, a third gives each character's offset to its 6-bit
// value; a foreign character stops with false.
__attribute__((target("avx2"))) bool decode_avx2(const char* in, size_t n, uint8_t* out) {
  // Bit k of lut_hi marks the high nibbles whose valid low nibbles form class k; lut_lo has bit k
  // for the low nibbles not valid in class k. The tables were derived from the alphabet.
  const __m256i lut_lo = _mm256_setr_epi8(11, 3, 3, 3, 3, 3, 3, 3, 3, 3, 7, 55, 55, 53, 55, 39,  //
                                          11, 3, 3, 3, 3, 3, 3, 3, 3, 3, 7, 55, 55, 53, 55, 39);
  const __m256i lut_hi = _mm256_setr_epi8(1, 1, 2, 4, 8, 16, 8, 32, 1, 1, 1, 1, 1, 1, 1, 1,  //
                                          1, 1, 2, 4, 8, 16, 8, 32, 1, 1, 1, 1, 1, 1, 1, 1);
  const __m256i lut_roll = _mm256_setr_epi8(0, 0, 17, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                            0, 0, 17, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i underscore = _mm256_set1_epi8('_');
  const __m256i underscore_roll = _mm256_set1_epi8(63 - '_');
  const __m256i gather = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                          2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i compact = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  size_t i = 0;
  uint8_t* o = out;
  // Each step stores 32 bytes of which 24 are kept, so it stops while 8 spare bytes remain ahead.
  for (; i + 44 <= n; i += 32, o += 24) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(c, 4), nibble);
    const __m256i lo = _mm256_and_si256(c, nibble);
    if (!_mm256_testz_si256(_mm256_shuffle_epi8(lut_lo, lo), _mm256_shuffle_epi8(lut_hi, hi))) return false;
    const __m256i roll = _mm256_blendv_epi8(_mm256_shuffle_epi8(lut_roll, hi), underscore_roll,
                                            _mm256_cmpeq_epi8(c, underscore));
    const __m256i sextets = _mm256_add_epi8(c, roll);
    const __m256i pairs = _mm256_maddubs_epi16(sextets, _mm256_set1_epi32(0x01400140));
    const __m256i bytes = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o),
                        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(bytes, gather), compact));
  }
  return decode_scalar(in + i, n - i, o);
}

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

#endif

}  // namespace

size_t base64url_encode_groups(const uint8_t* in, size_t n, char* out) {
#ifdef TAVIR_BASE64_AVX2
  if (has_avx2()) return encode_avx2(in, n, out);
#endif
  return encode_scalar(in, n, out);
}

bool base64url_decode_quads(const char* in, size_t n, uint8_t* out) {
#ifdef TAVIR_BASE64_AVX2
  if (has_avx2()) return decode_avx2(in, n, out);
#endif
  return decode_scalar(in, n, out);
}

bool base64url_decode_tail(const char* in, size_t n, uint8_t* out) {
  const auto* p = reinterpret_cast<const uint8_t*>(in);
  uint32_t acc = 0;
  for (size_t i = 0; i < n; ++i) {
    const int x = kDecode.v[p[i]];
    if (x < 0) return false;
    acc = (acc << 6) | uint32_t(x);
  }
  if (n == 2) {
    out[0] = static_cast<uint8_t>(acc >> 4);
    return true;
  }
  if (n == 3) {
    out[0] = static_cast<uint8_t>(acc >> 10);
    out[1] = static_cast<uint8_t>(acc >> 2);
    return true;
  }
  return false;
}

void base64url_encode_tail(const uint8_t* in, size_t n, char* out) {
  const uint32_t v = (uint32_t{in[0]} << 16) | (n > 1 ? uint32_t{in[1]} << 8 : 0u);
  out[0] = kAlphabet[(v >> 18) & 63];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
  out[3] = '=';
}

}  // namespace core
