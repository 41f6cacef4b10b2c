// Building and checking FA(3) documents of 10 and 500 rows: the build, the schema check with
// the schema kept from an earlier check, the first check (the schema parsed as well), and a
// build followed by a kept-schema check as a save of the issue form does it.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "fa3/fa3_generator.h"
#include "fa3/fa3_schema.h"

namespace {

using nlohmann::json;

// Times building an FA(3) document from a made-up draft and checking it against the schema, apart
// and together. make_draft makes the header record and the rows once per benchmark function call,
// before the timed loop. FA3Generator turns them into XML and check_valid passes that to the
// validator, throwing when it is refused. What is called just before or at the top of a loop
// decides whether a figure includes loading the schema.
struct Draft {
  json record;
  std::vector<json> items;
};

Draft make_draft(int rows) {
  Draft d;
  d.record = {{"nip_seller", "5265877635"},
              {"seller_name", "Kowalski i Wspólnicy sp. z o.o."},
              {"seller_address_line1", "ul. Prosta 1, 00-001 Warszawa"},
              {"seller_email", "biuro@kowalski.example"},
              {"invoice_number", "FV/2026/01/0001"},
              {"invoice_type", "FA"},
              {"issue_date", "2026-01-15"},
              {"delivery_date", "2026-01-14"},
              {"due_date", "2026-01-29"},
              {"payment_method", "Przelew"},
              {"bank_account", "61 1090 1014 0000 0712 1981 2874"},
              {"currency", "PLN"},
              {"buyer_nip", "9999999999"},
              {"buyer_name", "Nowak Handel S.A."},
              {"buyer_address_line1", "ul. Krzywa 2, 30-002 Kraków"},
              {"notes", "Dziękujemy za zakupy."}};
  const double rates[] = {23, 8, 5, 0};
  for (int i = 0; i < rows; ++i) {
    // The values follow from the row index, so each run builds the same document. Row i = 8 has
    // quantity 2, price 13.46 and net 26.92; its rate is rates[0] = 23, giving VAT 6.1916 and
    // gross 33.1116, both passed on unrounded.
    const double quantity = 1 + i % 7;
    const double price = 10.5 + i * 0.37;
    const double net = quantity * price;
    const double rate = rates[i % 4];
    d.items.push_back({{"line_number", i + 1}, {"description", "Towar numer " + std::to_string(i + 1)},
                       {"unit", "szt"}, {"quantity", quantity}, {"unit_price_net", price}, {"discount", 0.0},
                       {"net_amount", net}, {"vat_amount", net * rate / 100}, {"gross_amount", net * (1 + rate / 100)},
                       {"vat_rate", rate}, {"vat_type", nullptr}, {"gtu", i % 10 == 0 ? "GTU_06" : ""},
                       {"procedure_code", ""}, {"stan_przed", 0}});
  }
  return d;
}

// Nothing here catches the exception, so an invalid document ends the run instead of giving a time
// for a failed check.
void check_valid(const std::string& xml) {
  const auto result = fa3::validate_fa3_xml(xml, TAVIR_SCHEMA_PATH);
  if (!result.valid) throw std::runtime_error("document not valid: " + result.error);
}

void BM_build(benchmark::State& state) {
  const Draft d = make_draft(static_cast<int>(state.range(0)));
  fa3::FA3Generator generator;
  for (auto _ : state) benchmark::DoNotOptimize(generator.generate_from_draft(d.record, d.items));
}

void BM_check_schema_kept(benchmark::State& state) {
  const Draft d = make_draft(static_cast<int>(state.range(0)));
  const std::string xml = fa3::FA3Generator().generate_from_draft(d.record, d.items);
  // Fills the schema cache before timing starts; otherwise the first iteration could pay for the
  // parse.
  check_valid(xml);
  for (auto _ : state) check_valid(xml);
  state.counters["bytes"] = static_cast<double>(xml.size());
}

void BM_first_check(benchmark::State& state) {
  const Draft d = make_draft(static_cast<int>(state.range(0)));
  const std::string xml = fa3::FA3Generator().generate_from_draft(d.record, d.items);
  for (auto _ : state) {
    // Must be repeated in every iteration, because the check that follows fills the cache again.
    // The clearing itself is timed too.
    fa3::clear_schema_cache();
    check_valid(xml);
  }
}

void BM_build_and_check(benchmark::State& state) {
  const Draft d = make_draft(static_cast<int>(state.range(0)));
  fa3::FA3Generator generator;
  // Keeps the schema load out of the loop, leaving one build and one check in each iteration.
  check_valid(generator.generate_from_draft(d.record, d.items));
  for (auto _ : state) check_valid(generator.generate_from_draft(d.record, d.items));
}

}  // namespace

BENCHMARK(BM_build)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_check_schema_kept)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_first_check)->Arg(10)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_build_and_check)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
