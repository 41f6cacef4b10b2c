// Figures of the reports over a stored 20,000 purchase invoices (plus 2,000 sales invoices):
// the purchase list filtered by a supplier and a date range, the XLSX export of every purchase
// invoice and statement 1 over both years, each as a GET to the real route of the program
// running in-process: first after a write to the store (the tab is read and decrypted again)
// and again with nothing changed (the rows kept from the GET before, for a tab of at most
// 50,000); and the list's and statement's computation alone (filtering, values; no page). Each figure is
// the median of five runs; peak_rss_MB is the process's peak during the benchmark, with what it
// held when the benchmark began (the store itself lives on disk).
//
// Aims, printed beside the figures: the list under 100 ms, its XLSX under 300 ms, statement 1
// under 200 ms with a peak under 150 MB; at ten times the invoices, no more than ten times the
// time. TAVIR_BENCH_INVOICES sets the number of purchase invoices.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include <httplib.h>

#include "bench_store.h"
#include "core/config_manager.h"
#include "db/db_path.h"
#include "db/invoice_store.h"
#include "db/schema.h"
#include "invoice_generator.h"
#include "platform/process_state.h"
#include "reports/filter_set.h"
#include "reports/filtered_list.h"
#include "reports/invoice_source.h"
#include "reports/statements.h"
#include "report_invoices.h"
#include "web/app.h"

namespace {

namespace fs = std::filesystem;

int purchase_count() {
  const char* env = std::getenv("TAVIR_BENCH_INVOICES");
  return env != nullptr && std::atoi(env) > 0 ? std::atoi(env) : 20000;
}

// Memory-backed when the system has it: the seeding commits every invoice on its own, as the
// program does, which costs minutes on a disk; the timed reads come from the page cache either way.
fs::path scratch_root() {
  std::error_code ec;
  return fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

// The process's peak memory since the benchmark began (benchsupport::count_peak_memory_from_here),
// what the process already held then included.
double peak_rss_mb() { return benchsupport::memory_mb("VmHWM:"); }

// A storage folder with the configuration store and the seeded database, and the program
// serving it on a free loopback port; built once for every benchmark, removed at exit.
class ReportStore {
 public:
  ReportStore() : dir_(scratch_root() / ("tavir-report-bench-" + std::to_string(::getpid()))) {
    platform::return_large_blocks_to_system();  // as the program does at start
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::setenv("HOME", dir_.c_str(), 1);
    ::unsetenv("KSEF_DB_PATH");
    core::init_config_manager({dir_, false, {}, dir_});
    db::set_db_path(dir_ / "faktury.db");
    db::init_app_data();
    seed();
    // What every later start of the program does to the store before serving it.
    const auto t0 = std::chrono::steady_clock::now();
    db::init_app_data();
    std::printf("start-up over the seeded store (every table's set-up and checks): %.0f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    web::AppOptions options;
    options.program_root = TAVIR_SOURCE_DIR;
    options.session_secret = "bench-session-secret";
    options.threads = 4;
    options.launch_token = "report-bench-launch";
    app_ = web::create_app(options);
    port_ = app_.server->bind_to_any_port("127.0.0.1");
    app_.context->options.port = port_;
    thread_ = std::thread([this] { app_.server->listen_after_bind(); });
    while (!app_.server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The launch address makes this client the program's owner, as the browser it opens.
    httplib::Client client("127.0.0.1", port_);
    const httplib::Result launched = client.Get("/?launch=" + options.launch_token);
    if (launched) owner_cookie_ = launched->get_header_value("Set-Cookie").substr(0, launched->get_header_value("Set-Cookie").find(';'));
  }
  ~ReportStore() {
    app_.server->stop();
    thread_.join();
    fs::remove_all(dir_);
  }

  // The answer's body; a benchmark error when the status is not 200.
  std::string get(benchmark::State& state, const std::string& path) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(120);
    const httplib::Result res = client.Get(path, {{"Cookie", owner_cookie_}});
    if (!res || res->status != 200) {
      state.SkipWithError(("GET " + path + " failed").c_str());
      return "";
    }
    return res->body;
  }

 private:
  // Through the store's own writes, so the columns are encrypted as the program writes them.
  void seed() {
    const auto t0 = std::chrono::steady_clock::now();
    const int purchases = purchase_count(), sales = purchases / 10;
    size_t bytes = 0;
    for (int n = 0; n < purchases + sales; ++n) {
      const reportbench::GeneratedInvoice g = reportbench::generated_invoice(n, n < purchases);
      const std::string xml = reporttest::fa3_xml(g.invoice);
      bytes += xml.size();
      reporttest::store_invoice(g.ksef_number, n < purchases ? "2" : "1", xml, g.storage_date, g.payment_status);
    }
    std::cerr << "seeded " << purchases << " purchase and " << sales << " sales invoices, "
              << bytes / (purchases + sales) << " bytes of XML each on average, in "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() << " s\n";
  }

  fs::path dir_;
  web::App app_;
  std::thread thread_;
  int port_ = 0;
  std::string owner_cookie_;
};

const ReportStore& store() {
  static const ReportStore STORE;
  return STORE;
}

// Supplier 7 over the first half of 2025: about one invoice in 1,200 of the tab.
const std::string LIST_QUERY = "?supplier_nips=" + reportbench::supplier_nip(7) + "&date_from=2025-01-01&date_to=2025-06-30";

void finish(benchmark::State& state, size_t bytes) {
  state.counters["response_KB"] = static_cast<double>(bytes) / 1024.0;
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

// GETs of one route. After a write, each GET follows a change to what the reports read (a
// sales invoice's payment mark set and cleared again), so the report reads and decrypts its tab
// again, as the first report after a start or a synchronisation does; otherwise it gets the
// rows kept from the GET before.
void get_route(benchmark::State& state, const std::string& path, bool after_write) {
  const ReportStore& s = store();
  benchsupport::count_peak_memory_from_here();
  state.counters["rss_at_start_MB"] = benchsupport::memory_mb("VmRSS:");
  const std::string sales_invoice = reportbench::generated_invoice(purchase_count(), false).ksef_number;
  size_t bytes = 0;
  for (auto _ : state) {
    if (after_write) {
      state.PauseTiming();
      db::toggle_payment_status(sales_invoice);
      db::toggle_payment_status(sales_invoice);
      state.ResumeTiming();
    }
    bytes = s.get(state, path).size();
  }
  finish(state, bytes);
}

const std::string LIST_PATH = "/filtr-faktur" + LIST_QUERY;
const std::string XLSX_PATH = "/filtr-faktur/wydruk-uproszczony/excel";
const std::string STATEMENT_PATH = "/zestawienia/1?date_from=2024-01-01&date_to=2025-12-31";

void BM_FilteredPurchaseList(benchmark::State& state) { get_route(state, LIST_PATH, false); }
void BM_FilteredPurchaseListAfterWrite(benchmark::State& state) { get_route(state, LIST_PATH, true); }
void BM_PurchaseXlsxAll(benchmark::State& state) { get_route(state, XLSX_PATH, false); }
void BM_PurchaseXlsxAllAfterWrite(benchmark::State& state) { get_route(state, XLSX_PATH, true); }
void BM_Statement1TwoYears(benchmark::State& state) { get_route(state, STATEMENT_PATH, false); }
void BM_Statement1TwoYearsAfterWrite(benchmark::State& state) { get_route(state, STATEMENT_PATH, true); }

void BM_FilteredPurchaseListCompute(benchmark::State& state) {
  store();
  benchsupport::count_peak_memory_from_here();
  state.counters["rss_at_start_MB"] = benchsupport::memory_mb("VmRSS:");
  const reports::FilterSet& set = reports::purchase_filter_set();
  const reports::QueryParams query = {{"supplier_nips", reportbench::supplier_nip(7)},
                                      {"date_from", "2025-01-01"},
                                      {"date_to", "2025-06-30"}};
  size_t rows = 0;
  for (auto _ : state) {
    const reports::FilteredList list =
        reports::build_filtered_list(set, *reports::load_filter_source(set.typ), reports::read_filter_values(set, query));
    rows = list.rows.size();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

void BM_Statement1Compute(benchmark::State& state) {
  store();
  benchsupport::count_peak_memory_from_here();
  state.counters["rss_at_start_MB"] = benchsupport::memory_mb("VmRSS:");
  const reports::QueryParams query = {{"date_from", "2024-01-01"}, {"date_to", "2025-12-31"}};
  size_t rows = 0;
  for (auto _ : state) {
    reports::StatementInput input;
    input.invoices = reports::load_tab_invoices(reports::statement_tab(1));
    rows = reports::statement_view(1, query, input)["faktury"].size();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

#define REPORT_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime()
REPORT_BENCH(BM_FilteredPurchaseListCompute);
REPORT_BENCH(BM_FilteredPurchaseListAfterWrite);
REPORT_BENCH(BM_FilteredPurchaseList);
REPORT_BENCH(BM_PurchaseXlsxAllAfterWrite);
REPORT_BENCH(BM_PurchaseXlsxAll);
REPORT_BENCH(BM_Statement1Compute);
REPORT_BENCH(BM_Statement1TwoYearsAfterWrite);
REPORT_BENCH(BM_Statement1TwoYears);

// Keeps the console output and prints each median beside its aim.
class AimReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") medians.push_back(run);
  }
  void print_aims() const {
    struct Aim {
      const char* name;
      const char* what;
      double ms;
    };
    const Aim aims[] = {{"BM_FilteredPurchaseListAfterWrite/", "filtered list over HTTP, first after a write", 100},
                        {"BM_FilteredPurchaseList/", "filtered list over HTTP, again", 100},
                        {"BM_PurchaseXlsxAllAfterWrite/", "XLSX of the filtered list over HTTP, first after a write", 300},
                        {"BM_PurchaseXlsxAll/", "XLSX of the filtered list over HTTP, again", 300},
                        {"BM_Statement1TwoYearsAfterWrite/", "statement 1 over HTTP, first after a write", 200},
                        {"BM_Statement1TwoYears/", "statement 1 over HTTP, again", 200},
                        {"BM_FilteredPurchaseListCompute/", "filtered list, computation alone (rows kept up to 50,000)", 100},
                        {"BM_Statement1Compute/", "statement 1, computation alone (rows kept up to 50,000)", 200}};
    for (const Aim& aim : aims)
      for (const auto& run : medians)
        if (run.benchmark_name().rfind(aim.name, 0) == 0) {
          const auto counter = [&](const char* name) {
            const auto found = run.counters.find(name);
            return found == run.counters.end() ? 0.0 : found->second.value;
          };
          std::printf("%s, %d purchase invoices: median %.0f ms (aim: at most %.0f ms at 20,000), process peak %.0f MB"
                      " (%.0f MB held when it began)%s\n",
                      aim.what, purchase_count(), run.GetAdjustedRealTime(), aim.ms, counter("peak_rss_MB"),
                      counter("rss_at_start_MB"),
                      std::string(aim.name).rfind("BM_Statement1TwoYears", 0) == 0 ? " (aim: at most 150 MB)" : "");
        }
  }
  std::vector<Run> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  AimReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_aims();
  benchmark::Shutdown();
  return 0;
}
