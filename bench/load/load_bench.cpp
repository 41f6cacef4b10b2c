// Load figures: 50 browsers (each its own owner session on a kept-alive connection) asking at
// once, for 30 s each, for dashboard pages and for invoice details JSON, served in-process with
// the program's request threads over 100,000 stored invoices. Prints requests per second, the
// median and 99th percentile answer time, the process's CPU use, and its resident memory before
// and after each run. LOAD_CLIENTS and LOAD_SECONDS change the two numbers.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/config_manager.h"
#include "db/connection.h"
#include "platform/process_state.h"
#include "seed_invoices.h"
#include "test_server.h"

namespace {

constexpr int PER_TAB = 25'000;
constexpr const char* OWN_NIP = "1234567890";

// An unset variable and one set to an empty string both give the fallback.
int setting(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// Current resident memory, which can fall again, unlike a peak. The number starts after the six
// characters of "VmRSS:"; atol skips the blanks before it and stops at the unit. Without such a
// line the result is 0.
long rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// User and system time of all threads of the process. Server and clients share it, so the clients'
// own work is counted as well.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Sorts the caller's vector in place instead of copying it. The index is rounded down: 200 samples
// at 0.99 give index 198. The cap keeps a fraction of 1.0 on the last element.
double percentile(std::vector<double>& samples, double fraction) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[std::min(samples.size() - 1, static_cast<size_t>(fraction * static_cast<double>(samples.size())))];
}

// `clients` threads, each with its own owner client, send `path_for(client, i)` for `seconds`.
void run_load(const char* title, testsupport::TestServer& server, int clients, int seconds,
              const std::function<std::string(int, long)>& path_for) {
  // All clients exist before the first thread starts, so the vector no longer grows while threads
  // hold references into it.
  std::vector<testsupport::TestServer::Client> browsers;
  for (int c = 0; c < clients; ++c) {
    browsers.push_back(server.client());
    browsers.back().set_keep_alive(true);
  }
  // Each thread appends only to its own inner vector, so no lock is needed; the outer one never
  // changes size during the run. Only the two totals below are shared, hence atomic.
  std::vector<std::vector<double>> samples(static_cast<size_t>(clients));
  std::atomic<long> failures{0}, bytes{0};
  const long rss_before = rss_kb();
  const double cpu_before = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    // `c` is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, c] {
      auto& browser = browsers[static_cast<size_t>(c)];
      // The deadline is checked only between requests, so the last answer may arrive after it. The
      // rates therefore use the wall time measured after the joins, not `seconds`.
      for (long i = 0; std::chrono::steady_clock::now() < end; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        // `path_for` is called from all client threads at once, so it may only read shared data.
        auto r = browser.get(path_for(c, i));
        const auto t1 = std::chrono::steady_clock::now();
        if (!r || r->status != 200) ++failures;
        else bytes += static_cast<long>(r->body.size());
        // Failed requests are timed too and count in the percentiles and requests per second, but
        // add nothing to `bytes`.
        samples[static_cast<size_t>(c)].push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      }
    });
  }
  for (auto& t : threads) t.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Divided by the wall time this can pass 100 %: 60 s of CPU in 30 s is 200 %, or two full cores.
  const double cpu = cpu_seconds() - cpu_before;
  std::vector<double> all;
  for (auto& s : samples) all.insert(all.end(), s.begin(), s.end());
  std::printf("%s: %d clients, %.0f s: %zu requests (%ld failed), %.1f requests/s, p50 %.1f ms, p99 %.1f ms, "
              "CPU %.0f %%, RSS %.1f MB before, %.1f MB after, %.0f kB an answer\n",
              title, clients, wall, all.size(), failures.load(), static_cast<double>(all.size()) / wall,
              percentile(all, 0.5), percentile(all, 0.99), 100 * cpu / wall, static_cast<double>(rss_before) / 1024,
              static_cast<double>(rss_kb()) / 1024, static_cast<double>(bytes.load()) / 1024 / std::max<size_t>(1, all.size()));
  std::fflush(stdout);
}

// The order makes the choice repeatable for the same stored numbers; a smaller table gives fewer
// than `count`.
std::vector<std::string> stored_numbers(int count) {
  return db::with_db([&](SQLite::Database& conn) {
    std::vector<std::string> numbers;
    SQLite::Statement q(conn, "SELECT ksef_number FROM faktury ORDER BY ksef_number LIMIT ?");
    q.bind(1, count);
    while (q.executeStep()) numbers.push_back(q.getColumn(0).getString());
    return numbers;
  });
}

}  // namespace

int main() {
  platform::return_large_blocks_to_system();  // as the program does at start
  const int clients = setting("LOAD_CLIENTS", 50);
  const int seconds = setting("LOAD_SECONDS", 30);
  testsupport::TestServer server(web::AppOptions{.threads = 48});
  core::config_manager().save_ksef_credentials(OWN_NIP, "20250101-EC-ABCDEF|nip-1234567890|0123456789abcdef");
  dashboard_bench::seed_invoices(PER_TAB, OWN_NIP);
  std::printf("seeded %d invoices; RSS %.1f MB\n", 4 * PER_TAB, static_cast<double>(rss_kb()) / 1024);

  // Clients start on different tabs and move on with each request: client 3 at request 2 asks for
  // tab 1 + 5 % 4 = 2.
  run_load("dashboard", server, clients, seconds, [](int c, long i) {
    return "/?tab=" + std::to_string(1 + (c + i) % 4) + "&per_page=50";
  });
  const std::vector<std::string> numbers = stored_numbers(5000);
  // The multipliers scatter the requests over the list: client 2 at request 3 takes (15838 +
  // 314187) % 5000 = 25. As 104729 shares no factor with 5000, a client goes through all 5000
  // numbers before it repeats one.
  run_load("details JSON", server, clients, seconds, [&](int c, long i) {
    return "/szczegoly_faktury/" + numbers[static_cast<size_t>(c * 7919 + i * 104729) % numbers.size()];
  });
  return 0;
}
