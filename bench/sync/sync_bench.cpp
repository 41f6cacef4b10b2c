// Stage 1 of synchronisation end to end: 10,000 metadata objects paged from the in-process fake
// KSeF into the real database with the pauses at zero, saving one transaction per object and
// one per page. KSeF allows 20 metadata queries of 250 objects an hour, so the "per_5000"
// figures are what an hour of KSeF traffic costs the program (the fake's own threads excluded).
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <filesystem>

#include "bench_store.h"
#include "core/config_manager.h"
#include "db/connection.h"
#include "db/db_path.h"
#include "db/meta_store.h"
#include "db/schema.h"
#include "fake_ksef.h"
#include "ksef/http_client.h"
#include "ksef/ksef_invoice_manager.h"
#include "support/fake_clock.h"
#include "sync/invoice_store_port.h"
#include "sync/ksef_datetime.h"
#include "sync/metadata_sync.h"
#include "sync/rate_limit_state.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

constexpr int OBJECTS = 10000;
constexpr int HOURLY_OBJECTS = 5000;
constexpr const char* NIP = "5265877635";

// The database store, but with every object in a transaction of its own.
class PerObjectStore : public invoice_sync::InvoiceStorePort {
 public:
  std::optional<std::string> get_last_hwm_date(const std::string& subject) override { return inner_->get_last_hwm_date(subject); }
  // The one method that doesn't forward to inner_: it writes row by row through db, so a page of
  // 250 objects costs 250 transactions plus the checkpoint's own write. Everything else is the
  // same in both variants, which leaves the transaction size as the difference measured.
  void save_meta_page(const std::string& subject, const std::vector<invoice_sync::MetaRow>& rows,
                      const std::optional<std::string>& checkpoint) override {
    for (const auto& row : rows) db::save_faktura_meta(row.ksef_number, subject, row.permanent_storage_date, row.metadata);
    // Written after the rows: if one of them throws, the old checkpoint stands and the page isn't
    // marked as done. Without a value the stored checkpoint is left alone.
    if (checkpoint) db::save_faktura_meta_hwm(subject, *checkpoint);
  }
  void save_faktura_meta_hwm(const std::string& subject, const std::string& date) override {
    inner_->save_faktura_meta_hwm(subject, date);
  }
  std::vector<std::string> get_missing_xml_ksef_numbers(const std::string& subject, int limit) override {
    return inner_->get_missing_xml_ksef_numbers(subject, limit);
  }
  int get_missing_xml_count(const std::string& subject) override { return inner_->get_missing_xml_count(subject); }
  void save_invoice_to_db(const std::string& ksef_number, const std::string& xml, const std::string& tab) override {
    inner_->save_invoice_to_db(ksef_number, xml, tab);
  }
  std::optional<std::string> get_export_checkpoint(const std::string& subject) override {
    return inner_->get_export_checkpoint(subject);
  }
  std::optional<std::string> get_oldest_missing_xml_date(const std::string& subject) override {
    return inner_->get_oldest_missing_xml_date(subject);
  }
  std::unique_ptr<invoice_sync::PartWriter> begin_part(const std::string& subject, const std::string& tab) override {
    return inner_->begin_part(subject, tab);
  }

 private:
  std::shared_ptr<invoice_sync::InvoiceStorePort> inner_ = invoice_sync::database_invoice_store();
};

// The fake with OBJECTS sales invoices of the real metadata shape over the last 40 days.
void fill(fake_ksef::FakeKsef& fake) {
  // The objects are 300 s apart, so 10,000 of them span about 34.7 days and the newest is some 5.3
  // days old; none lies in the future, and the dates rise with i.
  const auto first = system_clock::now() - std::chrono::hours(24 * 40);
  for (int i = 0; i < OBJECTS; ++i) {
    // Adding i to a nine-digit base keeps the numbers distinct and equally long: i = 42 gives
    // 100000042.
    const std::string number = std::string(NIP) + "-20250101-" + std::to_string(100000000 + i) + "-AB";
    fake.add_invoice({{"ksefNumber", number},
                      {"invoiceNumber", "FV/" + std::to_string(i) + "/2025"},
                      {"issueDate", "2025-01-15"},
                      {"permanentStorageDate", invoice_sync::_format_ksef_datetime(first + std::chrono::seconds(300 * i))},
                      {"seller", {{"nip", NIP}, {"name", "Przedsiębiorstwo Handlowe Zażółć sp. z o.o."}}},
                      {"buyer", {{"identifier", {{"type", "Nip"}, {"value", "9876543210"}}}, {"name", "Nabywca S.A."}}},
                      {"netAmount", 1234.56},
                      {"grossAmount", 1518.51},
                      {"vatAmount", 283.95},
                      {"currency", "PLN"},
                      {"invoiceHash", "mkht+3m5trnfxlTYhq3QFn74LkEO69MFNlsMAkCDSPA="}},
                     "", "Subject1");
  }
}



// Measures full syncs into an empty database. The fake server and its invoices are built once and
// reused, while the database folder, rate-limit state, clock and manager are new for each
// iteration, so no run continues from another's checkpoint or used-up limits. make_store picks the
// saving variant; it runs before prepare_store(), so a store must not need the database while it
// is being constructed.
void BM_SyncTenThousand(benchmark::State& state, std::shared_ptr<invoice_sync::InvoiceStorePort> (*make_store)()) {
  ksef::ksef_http_global_init();
  fake_ksef::FakeKsef fake;
  fill(fake);
  const std::string token = fake.issue_access_token();
  const auto store = make_store();
  double cpu = 0, wall = 0;
  int stored = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = benchsupport::prepare_store("sync-bench");
    invoice_sync::_reset_rate_limit_state();
    testsupport::FakeClock clock(std::chrono::floor<std::chrono::seconds>(system_clock::now()));
    ksef::KsefInvoiceManager manager(fake.base_url(), token, NIP, clock);
    state.ResumeTiming();

    // CPU time covers just the calling thread, so work on the fake's own threads doesn't count;
    // wall time does include waiting for their answers.
    const double cpu0 = benchsupport::thread_cpu_seconds();
    const auto wall0 = std::chrono::steady_clock::now();
    const auto result = invoice_sync::_sync_invoices_for_tab("1", manager, "", nullptr, {*store, clock});
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    cpu += benchsupport::thread_cpu_seconds() - cpu0;
    if (!result.ok) state.SkipWithError(result.message.c_str());
    stored += result.count;

    state.PauseTiming();
    fs::remove_all(dir);
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  // Both totals run over all iterations, so this rate needs no division by runs.
  state.counters["objects/s"] = benchmark::Counter(stored / wall);
  state.counters["cpu_s"] = cpu / runs;
  // Evaluated left to right in floating point: 3 s a run gives 3 × 5000 / 10000 = 1.5. Grouping
  // HOURLY_OBJECTS / OBJECTS would be an integer division and give 0.
  state.counters["cpu_s_per_5000"] = cpu / runs * HOURLY_OBJECTS / OBJECTS;
  state.counters["wall_s_per_5000"] = wall / runs * HOURLY_OBJECTS / OBJECTS;
}

// Has the same signature as database_invoice_store(), so either can be passed as make_store.
std::shared_ptr<invoice_sync::InvoiceStorePort> per_object_store() { return std::make_shared<PerObjectStore>(); }

// One iteration already stores 10,000 objects. Real time is reported because the sync also waits
// on the fake server.
BENCHMARK_CAPTURE(BM_SyncTenThousand, TransactionPerObject, per_object_store)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// The program's own store: a page and its checkpoint per transaction.
BENCHMARK_CAPTURE(BM_SyncTenThousand, TransactionPerPage, invoice_sync::database_invoice_store)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
