// Figures of the draft store: 10,000 drafts of 10 items each saved through the one-transaction
// save of the issue form (saves per second), then the draft list read at that size (its time
// per read; it must stay under 50 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "core/config_manager.h"
#include "db/db_path.h"
#include "db/drafts.h"
#include "db/schema.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Also the row count the list benchmark expects, so a store must be filled exactly once.
constexpr int kDrafts = 10000;
constexpr int kItems = 10;

// A draft as the issue form saves it: the named fields, the contact data and a few payload values.
json form_fields(int i) {
  // A draft's identity comes from i: draft 250 gets invoice number FV/2026/100250, buyer NIP
  // 5260000250 and street number 51. The other fields are the same in all drafts.
  return {{"nip_seller", "1234567890"},
          {"seller_name", "Przedsiębiorstwo Handlowe Zażółć sp. z o.o."},
          {"seller_address_line1", "ul. Marszałkowska 142/5"},
          {"seller_email", "biuro@zazolc.example.pl"},
          {"seller_phone", "+48 22 123 45 67"},
          {"bank_account", "PL61109010140000071219812874"},
          {"invoice_type", "FA"},
          {"invoice_number", "FV/2026/" + std::to_string(100000 + i)},
          {"issue_date", "2026-04-15"},
          {"due_date", "2026-04-29"},
          {"currency", "PLN"},
          {"buyer_nip", std::to_string(5260000000LL + i)},
          {"buyer_name", "Nabywca nr " + std::to_string(i) + " S.A."},
          {"buyer_address_line1", "ul. Długa " + std::to_string(i % 200 + 1)},
          {"buyer_email", "faktury@nabywca.example.pl"},
          {"issue_place", "Warszawa"},
          {"payment_method", "6"},
          {"delivery_date", "2026-04-14"},
          {"notes", "Dziękujemy za współpracę.\nTermin płatności 14 dni."},
          {"p_16_cash_method", "2"},
          {"p_18a_split_payment", "2"},
          {"invoice_total", "12300.00"}};
}

// Quantity and price rise with the line, from 1 at 150 to 10 at 159, so the items of a draft
// differ from each other.
std::vector<json> form_items(int i) {
  std::vector<json> items;
  for (int line = 0; line < kItems; ++line)
    items.push_back({{"description", "Usługa doradcza etap " + std::to_string(line + 1) + " dla zlecenia " +
                                         std::to_string(i)},
                     {"unit", "godz."},
                     {"quantity", 1.0 + line},
                     {"unit_price_net", 150.0 + line},
                     {"discount", line % 3 == 0 ? 5.0 : 0.0},
                     {"vat_rate", line % 4 == 0 ? 8.0 : 23.0},
                     {"gtu", line % 5 == 0 ? "GTU_12" : ""},
                     {"pkwiu", "70.22.1"}});
  return items;
}

// The storage folder of the run with its 10,000 saved drafts, made by the first benchmark.
std::optional<fs::path> STORE;

// The process id keeps simultaneous runs apart, and clearing the folder first removes what an
// earlier process with the same id may have left.
fs::path prepare_store() {
  const fs::path dir = fs::temp_directory_path() / ("tavir-drafts-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  ::setenv("HOME", dir.c_str(), 1);
  ::unsetenv("KSEF_DB_PATH");
  // Comes after the environment changes above, so the setup runs with HOME inside the folder and
  // without an inherited KSEF_DB_PATH. init_app_data goes last, once the configuration store and
  // the database path both point there.
  core::init_config_manager({dir, false, {}, dir});
  db::set_db_path(dir / "faktury.db");
  db::init_app_data();
  return dir;
}

// Adds kDrafts drafts on each call and clears nothing, so callers pair it with a fresh
// prepare_store.
void save_all() {
  for (int i = 0; i < kDrafts; ++i) db::save_draft_with_items({std::nullopt, form_fields(i), form_items(i)});
}

void BM_SaveDrafts10kOf10Items(benchmark::State& state) {
  for (auto _ : state) {
    // Keeps the folder and table setup out of the measured time. Each iteration starts with an
    // empty store, and the last one is left in place for the list benchmark.
    state.PauseTiming();
    if (STORE) fs::remove_all(*STORE);
    STORE = prepare_store();
    state.ResumeTiming();
    save_all();
  }
  state.counters["saves/s"] =
      benchmark::Counter(kDrafts * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Real time makes the rate count waiting for the disk, which CPU time would leave out. This is
// registered before the list benchmark and so runs first.
BENCHMARK(BM_SaveDrafts10kOf10Items)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_DraftList10k(benchmark::State& state) {
  // Reached when a filter leaves out the save benchmark. The filling happens before the loop and
  // does not count in the read time.
  if (!STORE) {
    STORE = prepare_store();
    save_all();
  }
  size_t rows = 0;
  for (auto _ : state) {
    rows = db::get_all_draft_invoices().size();
    benchmark::DoNotOptimize(rows);
  }
  if (rows != kDrafts) state.SkipWithError("the list lost drafts");
  state.counters["rows"] = static_cast<double>(rows);
}
// No fixed iteration count is needed, since reading the list leaves the row count unchanged.
BENCHMARK(BM_DraftList10k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Written out instead of BENCHMARK_MAIN because the store outlives the benchmarks that share it
// and is removed after the last one. STORE is still empty if a filter selected neither.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (STORE) fs::remove_all(*STORE);
  return 0;
}
