// Figures of the dashboard: GET / of each tab with a 50-row page, served by the real
// application in-process over 100,000 metadata rows (25,000 a tab) that all have their XML,
// with the median and p90 of the answer time, and the query plans of the list's statements.
// TAVIR_BENCH_INVOICES sets the number of stored invoices.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/config_manager.h"
#include "db/connection.h"
#include "platform/process_state.h"
#include "seed_invoices.h"
#include "test_server.h"
#include "web/tables/list_query.h"

namespace {

// 25,000 a tab unless TAVIR_BENCH_INVOICES gives the number of stored invoices.
const int PER_TAB = [] {
  const char* env = std::getenv("TAVIR_BENCH_INVOICES");
  return env != nullptr && std::atoi(env) >= 4 ? std::atoi(env) / 4 : 25'000;
}();
constexpr const char* OWN_NIP = "1234567890";

std::unique_ptr<testsupport::TestServer> SERVER;

double percentile_ms(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const size_t at = std::min(samples.size() - 1, static_cast<size_t>(fraction * static_cast<double>(samples.size())));
  return samples[at];
}

void print_plan(SQLite::Database& conn, const std::string& title, const std::string& sql,
                const web::tables::ListSql& list, bool page) {
  SQLite::Statement q(conn, "EXPLAIN QUERY PLAN " + sql);
  for (size_t i = 0; i < list.values.size(); ++i) q.bind(static_cast<int>(i + 1), list.values[i]);
  if (page) {
    q.bind(static_cast<int>(list.values.size()) + 1, static_cast<int64_t>(list.limit));
    q.bind(static_cast<int>(list.values.size()) + 2, static_cast<int64_t>(list.offset));
  }
  std::printf("%s\n  %s\n", title.c_str(), sql.c_str());
  while (q.executeStep()) std::printf("  plan: %s\n", q.getColumn(3).getString().c_str());
}

// The plans of the statements the list code runs for a default page of the sales tab.
void print_query_plans() {
  const web::tables::ListSql list = web::tables::list_sql(
      "Subject1", web::tables::ListQuery{}, web::tables::window_start_date(core::system_clock().now()));
  db::with_db([&](SQLite::Database& conn) {
    print_plan(conn, "tab query (page):", list.page_sql, list, true);
    print_plan(conn, "count query:", list.count_sql, list, false);
  });
  std::fflush(stdout);
}

void BM_DashboardTab(benchmark::State& state) {
  const std::string path = "/?tab=" + std::to_string(state.range(0)) + "&per_page=50";
  auto client = SERVER->client();
  std::vector<double> samples;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = client.get(path);
    const auto t1 = std::chrono::steady_clock::now();
    if (!r || r->status != 200) {
      state.SkipWithError("GET / did not answer 200");
      return;
    }
    samples.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  state.counters["median_ms"] = percentile_ms(samples, 0.5);
  state.counters["p90_ms"] = percentile_ms(samples, 0.9);
  std::printf("dashboard tab %d, 50-row page, %d stored invoices: median %.1f ms, p90 %.1f ms (aim: at most 8 / 12 ms)\n",
              static_cast<int>(state.range(0)), 4 * PER_TAB, percentile_ms(samples, 0.5), percentile_ms(samples, 0.9));
}
BENCHMARK(BM_DashboardTab)->DenseRange(1, 4)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  platform::return_large_blocks_to_system();  // as the program does at start
  benchmark::Initialize(&argc, argv);
  SERVER = std::make_unique<testsupport::TestServer>();
  core::config_manager().save_ksef_credentials(OWN_NIP, "20250101-EC-ABCDEF|nip-1234567890|0123456789abcdef");
  const auto t0 = std::chrono::steady_clock::now();
  dashboard_bench::seed_invoices(PER_TAB, OWN_NIP);
  std::printf("seeded %d metadata rows with their XML in %.1f s\n", 4 * PER_TAB,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  print_query_plans();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SERVER.reset();
  return 0;
}
