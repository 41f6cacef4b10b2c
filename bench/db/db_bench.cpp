// Figures of the database store: saving 10,000 metadata objects one transaction each, reading
// 20,000 invoices page by page, and encrypting/decrypting a 200 MB database file at exit and
// start (throughput and the process's peak memory against the file size). The draft store's
// figures are in drafts_bench.cpp.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "bench_store.h"
#include "core/config_manager.h"
#include "db/connection.h"
#include "db/db_crypto.h"
#include "db/db_file_crypto.h"
#include "db/db_path.h"
#include "db/invoice_store.h"
#include "db/meta_store.h"
#include "db/schema.h"

namespace {

namespace fs = std::filesystem;

using benchsupport::prepare_store;
using benchsupport::scratch_dir;

// Only the KSeF number and the invoice number depend on `i`. Counting from 100000 keeps the middle
// part at six digits for every index used here: `i` = 42 gives 1234567890-20250101-100042-AB.
nlohmann::json sample_meta(int i) {
  return {{"ksefNumber", "1234567890-20250101-" + std::to_string(100000 + i) + "-AB"},
          {"invoiceNumber", "FV/" + std::to_string(i) + "/2025"},
          {"sellerNip", "1234567890"},
          {"seller", {{"nip", "1234567890"}, {"name", "Przedsiębiorstwo Handlowe Zażółć sp. z o.o."}}},
          {"buyer", {{"identifier", {{"type", "Nip"}, {"value", "9876543210"}}}, {"name", "Nabywca S.A."}}},
          {"netAmount", 1234.56},
          {"grossAmount", 1518.51},
          {"vatAmount", 283.95},
          {"currency", "PLN"},
          {"issueDate", "2025-01-15"},
          {"permanentStorageDate", "2025-01-16T10:00:00.000Z"}};
}

// Each pass saves 10,000 rows under keys made of the round and the index, such as "0-42", so a
// second pass would add new rows instead of meeting the keys of the first.
void BM_SaveFakturaMeta10k(benchmark::State& state) {
  const fs::path dir = prepare_store("meta");
  int round = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i)
      db::save_faktura_meta(std::to_string(round) + "-" + std::to_string(i), "Subject2", "2025-01-16T10:00:00Z",
                            sample_meta(i));
    ++round;
  }
  // kIsRate divides the total by the measured time. As the registration does not ask for
  // UseRealTime, that is the CPU time of the benchmark's thread, not the wall clock.
  state.counters["saves/s"] = benchmark::Counter(10000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  fs::remove_all(dir);
}
// One pass is already 10,000 transactions, so the count is fixed instead of letting the library
// repeat the loop until it has run long enough.
BENCHMARK(BM_SaveFakturaMeta10k)->Unit(benchmark::kMillisecond)->Iterations(1);

// Fills the table once, outside the timed loop, then reads every invoice back in pages of
// `range(0)` numbers through the store's batch read.
void BM_ReadInvoicePages(benchmark::State& state) {
  const fs::path dir = prepare_store("pages");
  const std::string xml(4000, 'x');
  std::vector<std::string> numbers;
  {
    // The inner scope ends the statement, the transaction and this connection before the timed
    // reads begin.
    db::DbConnection conn(dir / "faktury.db");
    // One transaction holds all 20,000 inserts. Without it SQLite would commit after each row and
    // the preparation would take far longer.
    SQLite::Transaction tx(conn.db());
    SQLite::Statement insert(conn.db(), "INSERT INTO faktury (ksef_number, xml_data, typ) VALUES (?, ?, '2')");
    for (int i = 0; i < 20000; ++i) {
      numbers.push_back("1234567890-20250101-" + std::to_string(100000 + i) + "-AB");
      insert.bind(1, numbers.back());
      // The row goes in through plain SQL and not through the store's own save call, so the value
      // has to be encrypted here.
      insert.bind(2, db::encrypt_value(xml));
      insert.exec();
      // A statement that has run must be reset before new values can be bound to it for the next
      // row.
      insert.reset();
    }
    tx.commit();
  }
  const size_t page = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    size_t read = 0;
    for (size_t start = 0; start < numbers.size(); start += page) {
      // The end is capped at the size of the list for a page size that does not divide it: with
      // 300 the last slice runs from 19,800 to 20,000. With 100 there are 200 full slices.
      const std::vector<std::string> slice(numbers.begin() + static_cast<std::ptrdiff_t>(start),
                                           numbers.begin() + static_cast<std::ptrdiff_t>(std::min(numbers.size(), start + page)));
      read += db::get_invoices_batch(slice).xml.size();
    }
    // Using the sum keeps the compiler from treating the reads' result as unused.
    benchmark::DoNotOptimize(read);
  }
  state.counters["invoices/s"] = benchmark::Counter(20000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  fs::remove_all(dir);
}
BENCHMARK(BM_ReadInvoicePages)->Arg(100)->Unit(benchmark::kMillisecond);

// Linux gives ru_maxrss in kilobytes. It is the highest value since the process started and never
// falls, so a later reading includes everything that ran before it.
double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Writes `size` pseudo-random bytes in 1 MB pieces, so the benchmark holds no copy itself.
void write_random_file(const fs::path& path, size_t size) {
  // The fixed seed makes each call write the same bytes, so all iterations work on equal content.
  std::mt19937_64 rng(7);
  std::vector<uint64_t> chunk((1u << 20) / 8);
  std::ofstream out(path, std::ios::binary);
  // The file grows by whole chunks of 131,072 words of 8 bytes, so a size that is no multiple of 1
  // MB would be rounded up. 200 MB is exactly 200 chunks, which the size check after the round
  // trip relies on.
  for (size_t done = 0; done < size; done += chunk.size() * 8) {
    for (auto& v : chunk) v = rng();
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size() * 8));
  }
}

// Exit encryption followed by start-up decryption of a 200 MB file, beside plain Fernet on
// the same size. Run it alone (--benchmark_filter=FileRoundTrip) for a meaningful peak memory.
void BM_FileRoundTrip200MB(benchmark::State& state) {
  const fs::path dir = scratch_dir("file");
  const fs::path path = dir / "faktury.db";
  const size_t size = 200u << 20;
  const core::Fernet key(core::Fernet::generate_key());
  db::DbAccessGuard guard;
  // Taken before the first file is written, so that the growth reported at the end belongs to the
  // round trips.
  const double baseline = peak_rss_mb();
  double encrypt_seconds = 0, decrypt_seconds = 0;
  for (auto _ : state) {
    // Making the input file is kept out of the benchmark's own time. The two directions are timed
    // separately with t0 to t2, because the library's figure covers both together.
    state.PauseTiming();
    write_random_file(path, size);
    guard.reset();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    db::encrypt_db_file(path, key, guard);
    const auto t1 = std::chrono::steady_clock::now();
    db::decrypt_db_file(path, key);
    const auto t2 = std::chrono::steady_clock::now();
    encrypt_seconds += std::chrono::duration<double>(t1 - t0).count();
    decrypt_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  // Decryption has to leave the file under its original path with its original length.
  if (!fs::exists(path) || fs::file_size(path) != size) state.SkipWithError("round trip lost the file");
  // This must be read before the plain Fernet runs below: their 200 MB text and its longer token
  // would raise the peak for good.
  const double peak = peak_rss_mb();

  // Plain Fernet on the whole file in memory, the fastest of three runs: the first one also pays
  // for touching its buffers' pages for the first time.
  const std::string plain(size, 'p');
  // These hold throughputs, not times, so the fastest run is the maximum.
  double fernet_encrypt = 0, fernet_decrypt = 0;
  for (int run = 0; run < 3; ++run) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::string token = key.encrypt(plain);
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(key.decrypt(token).size());
    const auto t2 = std::chrono::steady_clock::now();
    const double mb = static_cast<double>(size) / (1 << 20);
    fernet_encrypt = std::max(fernet_encrypt, mb / std::chrono::duration<double>(t1 - t0).count());
    fernet_decrypt = std::max(fernet_decrypt, mb / std::chrono::duration<double>(t2 - t1).count());
  }

  const double mb = static_cast<double>(size) / (1 << 20);
  const double runs = static_cast<double>(state.iterations());
  // The seconds are summed over all iterations, so the megabytes are too: two runs taking 1.0 s
  // together give 200 * 2 / 1.0 = 400 MB/s.
  state.counters["exit_MB/s"] = mb * runs / encrypt_seconds;
  state.counters["start_MB/s"] = mb * runs / decrypt_seconds;
  state.counters["fernet_enc_MB/s"] = fernet_encrypt;
  state.counters["fernet_dec_MB/s"] = fernet_decrypt;
  state.counters["peak_rss_MB"] = peak;
  // A value near 1 means the process held about as much memory as the whole file; this one
  // includes the baseline, unlike the next counter.
  state.counters["peak_per_file_size"] = peak / mb;
  state.counters["peak_above_start_MB"] = peak - baseline;
  std::printf("file round trip, 200 MB: exit %.0f MB/s = %.2f of Fernet's %.0f, start %.0f MB/s = %.2f of Fernet's %.0f"
              " (aim: at least 0.80 each); peak memory %.0f MB above the start's %.0f (aim: at most 64); files in %s"
              " (TMPDIR chooses the disk)\n",
              mb * runs / encrypt_seconds, mb * runs / encrypt_seconds / state.counters["fernet_enc_MB/s"],
              static_cast<double>(state.counters["fernet_enc_MB/s"]), mb * runs / decrypt_seconds,
              mb * runs / decrypt_seconds / state.counters["fernet_dec_MB/s"],
              static_cast<double>(state.counters["fernet_dec_MB/s"]), peak - baseline, baseline, dir.parent_path().c_str());
  fs::remove_all(dir);
}
BENCHMARK(BM_FileRoundTrip200MB)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
