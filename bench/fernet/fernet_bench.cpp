// Fernet over a 50 MB buffer (the size of a real database file) against the ceiling of the
// same work done by raw OpenSSL: AES-128-CBC and HMAC-SHA256 over the same bytes, no Base64;
// and Base64 alone against the cipher alone.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/base64_fast.h"
#include "core/fernet.h"
#include "core/openssl_ptr.h"

namespace {

// Measures Fernet's throughput against OpenSSL doing the cipher and HMAC directly, then Base64
// against AES on small slices. The benchmarks share one random buffer and report kSize bytes per
// iteration, so their rates can be divided by each other. RatioReporter notes each rate under the
// benchmark's full name while the runs print, and main looks up the pairs afterwards to print the
// ratios. The registered names and the names in main therefore have to agree.
constexpr size_t kSize = 50 * 1000 * 1000;

// The bytes are made on the first call and handed out by reference afterwards, so later calls
// neither copy nor refill 50 MB.
const std::string& buffer() {
  static const std::string data = [] {
    std::string s(kSize, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(s.data()), static_cast<int>(s.size()));
    return s;
  }();
  return data;
}

const core::Fernet& fernet() {
  static const core::Fernet f(core::Fernet::generate_key());
  return f;
}

const unsigned char kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const unsigned char kIv[16] = {};

// Raw AES-128-CBC with PKCS#7 over the whole input in one call, into a buffer that is
// already allocated and touched, so the figure is the ceiling of the cipher alone.
size_t raw_aes(const unsigned char* in, size_t n, bool encrypt, std::vector<unsigned char>& out) {
  core::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, kKey, kIv, encrypt ? 1 : 0);
  // PKCS#7 adds 1 to 16 bytes. 50,000,000 is a multiple of 16, so a whole block is added and the
  // ciphertext is 50,000,016 bytes. Decryption also needs the spare block, as OpenSSL may ask for
  // one block beyond the input length. A second call with the same n reuses the memory.
  out.resize(n + 16);
  int len = 0, fin = 0;
  EVP_CipherUpdate(ctx.get(), out.data(), &len, in, static_cast<int>(n));
  // Final writes behind what Update wrote, and the result is the sum of both. When encrypting the
  // buffer Update gives 50,000,000 bytes and Final 16; when decrypting, Update holds the last
  // block back and Final finds it to be padding alone, adding 0.
  EVP_CipherFinal_ex(ctx.get(), out.data() + len, &fin);
  return static_cast<size_t>(len + fin);
}

void raw_hmac(const unsigned char* in, size_t n, unsigned char* tag) {
  core::MacPtr mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
  core::MacCtxPtr ctx(EVP_MAC_CTX_new(mac.get()));
  // A writable array because the OSSL_PARAM constructor takes a plain char pointer; the length 0
  // passed with it makes OpenSSL measure the string itself.
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_end()};
  EVP_MAC_init(ctx.get(), kKey, sizeof kKey, params);
  EVP_MAC_update(ctx.get(), in, n);
  size_t len = 0;
  // The caller's tag must have room for 32 bytes, the size of a SHA-256 result.
  EVP_MAC_final(ctx.get(), tag, &len, 32);
}

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

void BM_fernet_encrypt(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(fernet().encrypt(buffer()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_fernet_decrypt(benchmark::State& state) {
  const std::string token = fernet().encrypt(buffer());
  for (auto _ : state) benchmark::DoNotOptimize(fernet().decrypt(token));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_raw_encrypt(benchmark::State& state) {
  unsigned char tag[32];
  std::vector<unsigned char> ct;
  // Allocates and touches ct before timing, so the loop pays for the cipher and not for new memory
  // pages.
  raw_aes(bytes(buffer()), kSize, true, ct);
  for (auto _ : state) {
    const size_t n = raw_aes(bytes(buffer()), kSize, true, ct);
    // The HMAC runs over the ciphertext, padding included, in the order Fernet uses: encrypt
    // first, then authenticate.
    raw_hmac(ct.data(), n, tag);
    benchmark::DoNotOptimize(ct.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_raw_decrypt(benchmark::State& state) {
  std::vector<unsigned char> ct, plain;
  const size_t n = raw_aes(bytes(buffer()), kSize, true, ct);
  raw_aes(ct.data(), n, false, plain);
  unsigned char tag[32];
  for (auto _ : state) {
    // Mirrors Fernet's reading order, in which the HMAC over the ciphertext comes before
    // decryption.
    raw_hmac(ct.data(), n, tag);
    raw_aes(ct.data(), n, false, plain);
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

// Base64 alone and the cipher alone, over one slice of the size Fernet works in, which stays in
// the cache: the work itself, not the memory around it. Base64 must cost no more than the cipher.
constexpr size_t kSlice = 48 * 1024;

// Each step handles a whole slice, so the last one runs past kSize: 1,018 steps of 49,152 bytes
// make 50,036,736, while 50,000,000 are reported. Base64 and the cipher are rounded alike, so
// their ratio is not affected.
template <class Step>
void over_slices(benchmark::State& state, Step&& step) {
  for (auto _ : state)
    for (size_t done = 0; done < kSize; done += kSlice) step();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_base64_encode(benchmark::State& state) {
  // The slice length divides by 3, so 49,152 bytes are 16,384 full groups and give exactly 65,536
  // characters with no padding. A changed kSlice must stay a multiple of 3, and of 16 for the
  // cipher.
  std::vector<char> out(kSlice / 3 * 4);
  over_slices(state, [&] { benchmark::DoNotOptimize(core::base64url_encode_groups(bytes(buffer()), kSlice, out.data())); });
}

void BM_base64_decode(benchmark::State& state) {
  std::vector<char> chars(kSlice / 3 * 4);
  core::base64url_encode_groups(bytes(buffer()), kSlice, chars.data());
  std::vector<uint8_t> out(kSlice + 64);
  over_slices(state, [&] { benchmark::DoNotOptimize(core::base64url_decode_quads(chars.data(), chars.size(), out.data())); });
}

void aes_over_slices(benchmark::State& state, bool encrypt) {
  core::CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, kKey, kIv, encrypt ? 1 : 0);
  // With padding on, decryption would hold back the last block of each Update. Switched off, every
  // call gives out the full slice, and the context can run on from slice to slice without a Final.
  // It also lets the decrypt run take random bytes, since no padding is checked.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  std::vector<unsigned char> out(kSlice + 16);
  over_slices(state, [&] {
    int len = 0;
    EVP_CipherUpdate(ctx.get(), out.data(), &len, bytes(buffer()), static_cast<int>(kSlice));
    benchmark::DoNotOptimize(out.data());
  });
}

void BM_aes_encrypt(benchmark::State& state) { aes_over_slices(state, true); }
void BM_aes_decrypt(benchmark::State& state) { aes_over_slices(state, false); }

// MinTime becomes part of the benchmark's name, as in "BM_fernet_encrypt/min_time:1.000", which is
// the key main searches for.
BENCHMARK(BM_fernet_encrypt)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_raw_encrypt)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_fernet_decrypt)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_raw_decrypt)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_base64_encode)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_aes_encrypt)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_base64_decode)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_aes_decrypt)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// Keeps the console output and remembers each run's throughput for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      // This counter exists because the benchmarks call SetBytesProcessed. When a name is reported
      // more than once, the last rate replaces the earlier one.
      const auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
    }
  }
  std::map<std::string, double> rates;
};

void print_ratio(const RatioReporter& r, const char* what, const char* mine, const char* raw, const char* names,
                 double aim) {
  const auto a = r.rates.find(mine), b = r.rates.find(raw);
  // A benchmark left out by a command-line filter has no entry, so its ratio line is skipped; the
  // last test also prevents a division by zero.
  if (a == r.rates.end() || b == r.rates.end() || b->second <= 0) return;
  std::printf("%s: %s %.0f MB/s against %.0f MB/s, ratio %.2f (aim: at least %.2f)\n", what, names, a->second / 1e6,
              b->second / 1e6, a->second / b->second, aim);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Changing a MinTime above means changing the suffix here as well, or the ratio line disappears
  // without a message. The aim is only printed: a ratio below it does not change the exit code.
  print_ratio(reporter, "encrypt", "BM_fernet_encrypt/min_time:1.000", "BM_raw_encrypt/min_time:1.000",
              "Fernet / raw AES+HMAC", 0.70);
  print_ratio(reporter, "decrypt", "BM_fernet_decrypt/min_time:1.000", "BM_raw_decrypt/min_time:1.000",
              "Fernet / raw AES+HMAC", 0.70);
  print_ratio(reporter, "Base64 encode", "BM_base64_encode/min_time:0.500", "BM_aes_encrypt/min_time:0.500",
              "Base64 / AES-128-CBC encryption", 1.0);
  print_ratio(reporter, "Base64 decode", "BM_base64_decode/min_time:0.500", "BM_aes_decrypt/min_time:0.500",
              "Base64 / AES-128-CBC decryption", 1.0);
  benchmark::Shutdown();
}
