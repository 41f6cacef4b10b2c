// "Pobierz z KSeF" over a history of 20,000 invoices (10,000 sales, 10,000 purchases, realistic
// FA(3) documents over the last 360 days) served by the fake KSeF, into the real encrypted
// database, with every pause and poll at zero (a fake clock). The fake runs in a process of its
// own forked from this one, so that the figures are the program's: invoices per second, CPU time
// of the job's thread and of the process, and the process's peak memory (VmHWM).
//
// From KSeF's limits table it also prints how long a real KSeF would make the program wait for
// this history this way (the calls the job made) and the old way (250 metadata per query, then
// one download per invoice), counting only the limits: the time KSeF takes to prepare a package
// comes on top of the export figure.
//
// Aims: the 20,000 in under a minute on one core, peak memory well under the size of the package.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "bench_store.h"
#include "core/config_manager.h"
#include "db/db_path.h"
#include "db/schema.h"
#include "fake_ksef.h"
#include "invoice_generator.h"
#include "ksef/http_client.h"
#include "report_invoices.h"
#include "support/fake_clock.h"
#include "sync/invoice_store_port.h"
#include "sync/ksef_datetime.h"
#include "sync/ksef_download_job.h"
#include "sync/sync_jobs.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

constexpr int INVOICES = 20000;
constexpr int SPAN_DAYS = 360;
constexpr const char* NIP = "5250001009";

struct Limit {
  const char* endpoint;
  int per_second, per_minute, per_hour;
};
// KSeF's table (docs/limity/limity-api.md).
const std::map<std::string, Limit> LIMITS = {
    {"metadata", {"POST /invoices/query/metadata", 8, 16, 20}},
    {"download", {"GET /invoices/ksef/{ksefNumber}", 8, 16, 64}},
    {"export", {"POST /invoices/exports", 8, 16, 20}},
    {"export-status", {"GET /invoices/exports/{ref}", 10, 60, 600}},
};

// The shortest time from the first of `calls` to the last that the sliding windows allow.
double limited_seconds(const std::string& kind, long long calls) {
  if (calls <= 1) return 0;
  const Limit& l = LIMITS.at(kind);
  const long long n = calls - 1;
  return std::max({static_cast<double>(n / l.per_hour) * 3600, static_cast<double>(n / l.per_minute) * 60,
                   static_cast<double>(n / l.per_second)});
}

std::string hours_text(double seconds) {
  char out[64];
  if (seconds < 3600) std::snprintf(out, sizeof out, "%.0f min", seconds / 60);
  else if (seconds < 3 * 86400) std::snprintf(out, sizeof out, "%.1f h", seconds / 3600);
  else std::snprintf(out, sizeof out, "%.1f h (%.1f days)", seconds / 3600, seconds / 86400);
  return out;
}


double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The fake in a child process: it serves the history until the parent asks for its request
// counts (one line on `ask`), answers them as "kind count" lines and ends.
struct FakeChild {
  pid_t pid = 0;
  std::string api_url, token;
  FILE* ask = nullptr;
  FILE* answers = nullptr;

  std::map<std::string, long long> request_counts() {
    std::fputs("counts\n", ask);
    std::fflush(ask);
    std::map<std::string, long long> counts;
    char kind[64];
    long long count = 0;
    while (std::fscanf(answers, "%63s %lld", kind, &count) == 2) counts[kind] = count;
    waitpid(pid, nullptr, 0);
    return counts;
  }
};

[[noreturn]] void serve_history(int to_parent, int from_parent) {
  ksef::ksef_http_global_init();
  fake_ksef::FakeKsef fake;
  const auto first = system_clock::now() - std::chrono::hours(24 * SPAN_DAYS);
  for (int n = 0; n < INVOICES; ++n) {
    const bool purchase = n % 2 == 1;
    auto made = reportbench::generated_invoice(n, purchase);
    const auto stored = first + std::chrono::seconds(static_cast<long long>(SPAN_DAYS) * 86400 * n / INVOICES);
    const std::string xml = reporttest::fa3_xml(made.invoice);
    fake.add_invoice({{"ksefNumber", made.ksef_number},
                      {"invoiceNumber", made.invoice.number},
                      {"issueDate", made.invoice.issue_date},
                      {"permanentStorageDate", invoice_sync::_format_ksef_datetime(stored)},
                      {"seller", {{"nip", made.invoice.seller_nip}, {"name", made.invoice.seller_name}}},
                      {"buyer", {{"identifier", {{"type", "Nip"}, {"value", made.invoice.buyer_nip}}}, {"name", made.invoice.buyer_name}}},
                      {"grossAmount", std::stod(made.invoice.gross.value_or("0"))},
                      {"currency", "PLN"}},
                     xml, purchase ? "Subject2" : "Subject1");
  }
  FILE* out = fdopen(to_parent, "w");
  std::fprintf(out, "%s %s\n", fake.base_url().c_str(), fake.issue_access_token().c_str());
  std::fflush(out);
  FILE* in = fdopen(from_parent, "r");
  char line[16];
  if (std::fgets(line, sizeof line, in)) {
    std::map<std::string, size_t> counts;
    for (const auto& request : fake.requests()) ++counts[fake_ksef::endpoint_name(request.endpoint)];
    for (const auto& [kind, count] : counts) std::fprintf(out, "%s %zu\n", kind.c_str(), count);
  }
  std::fclose(out);
  _exit(0);
}

FakeChild start_fake() {
  int down[2], up[2];
  if (pipe(down) != 0 || pipe(up) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    close(down[1]);
    close(up[0]);
    serve_history(up[1], down[0]);
  }
  close(down[0]);
  close(up[1]);
  FakeChild child{pid, "", "", fdopen(down[1], "w"), fdopen(up[0], "r")};
  char url[256], token[256];
  if (std::fscanf(child.answers, "%255s %255s", url, token) != 2) throw std::runtime_error("the fake did not start");
  child.api_url = url;
  child.token = token;
  return child;
}


void BM_DownloadTwentyThousand(benchmark::State& state) {
  FakeChild fake = start_fake();  // forked before any thread of this process starts
  ksef::ksef_http_global_init();
  const fs::path dir = benchsupport::prepare_store("export-bench");
  nlohmann::json job;
  double cpu = 0, process_cpu = 0, wall = 0, rss_before = 0;
  for (auto _ : state) {
    testsupport::FakeClock clock(std::chrono::floor<std::chrono::seconds>(system_clock::now()));
    auto tokens = std::make_shared<ksef::KsefTokens>(fake.api_url, ksef::KsefLogin{fake.token, "", "", ""}, clock);
    auto registration = invoice_sync::register_sync_job(NIP, invoice_sync::DOWNLOAD_JOB_MODE);
    const std::string from = invoice_sync::_format_ksef_datetime(system_clock::now() - std::chrono::hours(24 * (SPAN_DAYS + 2)));
    benchsupport::count_peak_memory_from_here();
    rss_before = benchsupport::memory_mb("VmRSS:");
    const double cpu0 = benchsupport::thread_cpu_seconds(), process0 = process_cpu_seconds();
    const auto wall0 = std::chrono::steady_clock::now();
    invoice_sync::_run_download_job({registration.job_id, NIP, tokens, from.substr(0, 10)},
                                    {invoice_sync::database_invoice_store(), &clock, fake.api_url});
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    cpu = benchsupport::thread_cpu_seconds() - cpu0;
    process_cpu = process_cpu_seconds() - process0;
    job = *invoice_sync::sync_job_snapshot(registration.job_id);
    if (job["success"] != true) state.SkipWithError(job["message"].get<std::string>().c_str());
  }
  const double peak = benchsupport::memory_mb("VmHWM:");
  const int stored = job["downloaded_total"].get<int>();
  state.counters["invoices/s"] = benchmark::Counter(stored / wall);
  state.counters["cpu_s"] = cpu;
  state.counters["process_cpu_s"] = process_cpu;
  state.counters["peak_rss_MB"] = peak;
  state.counters["rss_growth_MB"] = peak - rss_before;
  fs::remove_all(dir);

  auto counts = fake.request_counts();
  std::printf("\n%d invoices stored in %.1f s: %.0f invoices/s, job thread CPU %.1f s, process CPU %.1f s, peak memory %.0f MB"
              " (%.0f MB above the start)\n",
              stored, wall, stored / wall, cpu, process_cpu, peak, peak - rss_before);
  std::printf("KSeF calls made:");
  for (const auto& [kind, count] : counts) std::printf(" %s %lld,", kind.c_str(), count);
  std::printf("\n");
  // This way: every call the job made, each kind under its own limits (they do not share one).
  double export_way = 0;
  for (const auto& [kind, count] : counts) {
    if (LIMITS.count(kind)) export_way = std::max(export_way, limited_seconds(kind, count));
  }
  // The old way: 250 metadata objects per query (at least one query per tab and 89-day window),
  // then one download per invoice, one after the other.
  const long long windows = (SPAN_DAYS + 2 + 88) / 89;
  const long long queries = (INVOICES + 249) / 250 + 2 * windows;
  const double old_way = limited_seconds("metadata", queries) + limited_seconds("download", INVOICES);
  std::printf("A real KSeF's limits for this history: this way %s (+ KSeF's preparation of %lld packages);"
              " the old way %s (%lld metadata queries, %d downloads at 64 an hour, %d clicks of 50 per tab)\n",
              hours_text(export_way).c_str(), counts["export"], hours_text(old_way).c_str(), queries, INVOICES,
              INVOICES / 50);
}

BENCHMARK(BM_DownloadTwentyThousand)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
