// Figures of the draft store: 10,000 drafts of 10 items each saved through the one-transaction
// save of the issue form (saves per second), then the draft list read at that size (median and
// slowest of 20 reads; the list must stay under 50 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "bench_store.h"
#include "db/drafts.h"

namespace {

using nlohmann::json;

constexpr int kDrafts = 10000;
constexpr int kItems = 10;
constexpr int kListReads = 20;

// A draft as the issue form saves it: the named fields, the contact data and a few payload values.
json form_fields(int i) {
  // Number, buyer NIP, name and address vary with i. The NIP base exceeds a 32-bit int, hence the
  // LL; it gives 5260000000 to 5260009999 over the run, while the street number cycles through 1
  // to 200.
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

// Mixes the values within a draft: items 0, 3, 6 and 9 have a discount, items 0, 4 and 8 the 8
// percent rate, and items 0 and 5 a GTU code.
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

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Saving and listing share one iteration because the list is measured on the drafts just saved.
// The phases are timed by hand, as the benchmark's own time is their sum.
void BM_SaveDraftsThenList(benchmark::State& state) {
  const auto dir = benchsupport::prepare_store("drafts");
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // No existing draft is named in the first field, and the row check below expects each call to
    // have added a draft.
    for (int i = 0; i < kDrafts; ++i) db::save_draft_with_items({std::nullopt, form_fields(i), form_items(i)});
    state.counters["saves/s"] = kDrafts / seconds_since(start);

    std::vector<double> reads;
    for (int read = 0; read < kListReads; ++read) {
      const auto list_start = std::chrono::steady_clock::now();
      const size_t rows = db::get_all_draft_invoices().size();
      reads.push_back(seconds_since(list_start) * 1000);
      // Marks the benchmark as failed but lets the remaining reads finish.
      if (rows != kDrafts) state.SkipWithError("the list lost drafts");
    }
    std::sort(reads.begin(), reads.end());
    // Of 20 sorted reads this takes index 10, the upper of the two middle values. It needs at
    // least one read.
    state.counters["list_ms_median"] = reads[reads.size() / 2];
    state.counters["list_ms_max"] = reads.back();
    // A flag of 1 or 0, judged by the median and not by the slowest read.
    state.counters["list_under_50ms"] = reads[reads.size() / 2] < 50 ? 1 : 0;
  }
  std::filesystem::remove_all(dir);
}
// A single iteration is required: a second would add another 10,000 drafts to the same store, and
// the row check against kDrafts would fail.
BENCHMARK(BM_SaveDraftsThenList)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
