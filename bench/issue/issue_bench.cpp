// The save of a 500-row invoice on the issue page: the whole POST (the form read, the checks of
// every field and row, the one-transaction save, the totals reconciled and the schema check of
// the draft's document), and its three parts on their own. New drafts each time; the schema is
// kept from the first check, as in the running program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/clock.h"
#include "db/drafts.h"
#include "fa3/fa3_from_draft.h"
#include "fa3/fa3_schema.h"
#include "issue/form_checks.h"
#include "issue/issue_draft.h"
#include "support/test_paths.h"
#include "test_server.h"

namespace {

using nlohmann::json;

// Times saving a 500-row invoice as a full HTTP POST, and then its stages without HTTP: the form
// checks, the database save, and the document build with its schema check. form and profile supply
// the same input to all three benchmarks, and number makes a new invoice number for each save.
// Page prepares a server with a template and carries the token from one save to the next, so its
// posts must follow one another.
constexpr int ROWS = 500;

json profile() {
  return {{"selected_field_ids",
           {"chkAdresL1", "chkBuyerNIP", "chkDataWytworzeniaFa", "chkFaCena", "chkFaDataFa", "chkFaIlosc",
            "chkFaJednostkaMiary", "chkFaKwotaBrutto", "chkFaKwotaNetto", "chkFaNumerFa", "chkFaOpis", "chkFaRodzajFa",
            "chkFaStawkaVAT", "chkKodFormularza", "chkNIP", "chkNazwa", "chkSystemInfo", "chkWariantFormularza",
            "chkFaPlatnosc", "chkFaTerminPlatnosci", "chkFaRachunekBankowy", "chkFaGTU", "chkFaSuma"}},
          {"required_field_ids", json::array()}};
}

std::map<std::string, std::string> form(const std::string& number) {
  static const char* VAT[] = {"23", "8", "5", "zw", "0 WDT"};
  json rows = json::array();
  for (int i = 0; i < ROWS; ++i) {
    // The fields cycle at different lengths to mix the rows. Row i = 12 has quantity 6, price
    // "22,37", no discount, VAT "5" and no GTU code; row 0 has quantity 1, price "10,37", discount
    // "5", VAT "23" and GTU_06. Prices use a decimal comma and all values are text, as a form
    // would send them.
    rows.push_back({{"name", "Towar numer " + std::to_string(i + 1)}, {"quantity", std::to_string(1 + i % 7)},
                    {"unit", "szt"}, {"price", std::to_string(10 + i % 90) + ",37"}, {"discount", i % 5 ? "" : "5"},
                    {"vat", VAT[i % 5]}, {"gtu", i % 10 ? "" : "GTU_06"}, {"netAmount", "0"}, {"grossAmount", "0"}});
  }
  const std::string today = core::local_time_text("%Y-%m-%d");
  return {{"header_form_code", "FA"},       {"header_variant", "3"},
          {"header_created_at", today},     {"header_system_info", "TAVIR-KSEF v1.0"},
          {"nip_seller", "5265877635"},     {"seller_name", "Kowalski i Wspólnicy sp. z o.o."},
          {"seller_address_line1", "ul. Prosta 1, 00-001 Warszawa"},
          {"buyer_nip", "7740001454"},      {"buyer_name", "Nowak Handel S.A."},
          {"buyer_address_line1", "ul. Krzywa 2, 30-002 Kraków"},
          {"invoice_number", number},       {"issue_date", today},
          {"invoice_type", "FA"},           {"currency", "PLN"},
          {"payment_method", "Przelew"},    {"due_date", today},
          {"bank_account", "61 1090 1014 0000 0712 1981 2874"},
          {"items_data", rows.dump()}};
}

// Pads with zeros to six digits, so 7 becomes "FB/000007". Callers raise i for each save, which
// keeps the numbers distinct within a run.
std::string number(long i) {
  char text[32];
  std::snprintf(text, sizeof text, "FB/%06ld", i);
  return text;
}

struct Page {
  testsupport::TestServer server;
  // Made from server, so it has to be declared after it: members are initialised in the order of
  // declaration.
  testsupport::TestServer::Client client = server.client();
  std::int64_t template_id = 0;
  std::string token;

  // The order matters: the settings page yields the token for creating the template, and the
  // template's id goes into every later post. The issue page has a token of its own, which
  // replaces nothing but starts the chain that post continues.
  Page() {
    const std::string html = client.get("/ustawienia-sprzedawcy")->body;
    const std::string templates = testsupport::find_attribute_after(html, "id=\"stworz-szablon-button\"", "data-csrf");
    auto made = client.post_json("/api/invoice-templates", json{{"name", "Benchmark"}, {"profile", profile()}}.dump(),
                                 {{"X-CSRF-Token", templates}});
    template_id = json::parse(made->body)["template_id"];
    token = testsupport::find_attribute_after(client.get("/wystaw-fakture")->body, "name=\"issue_invoice_csrf_token\"",
                                              "value");
  }

  // One save; the answer hands out the next attempt's token.
  void post(const std::string& invoice_number) {
    httplib::MultipartFormDataItems items;
    auto fields = form(invoice_number);
    fields["template_id"] = std::to_string(template_id);
    // The empty file name and content type make each part an ordinary form field rather than an
    // upload.
    for (const auto& [name, value] : fields) items.push_back({name, value, "", ""});
    auto r = client.post_multipart("/wystaw-fakture", items, {{"X-CSRF-Token", token}});
    const json answer = json::parse(r->body);
    // Warnings count as failure even with status 200, so a save that the server questions cannot
    // pass as a normal timing.
    if (r->status != 200 || answer.contains("warnings")) throw std::runtime_error("save failed: " + r->body);
    token = answer["csrf_token"];
  }
};

void BM_post_500_rows(benchmark::State& state) {
  Page page;
  long i = 0;
  page.post(number(i++));  // the schema is parsed once, by the first check
  for (auto _ : state) page.post(number(i++));
  state.counters["rows"] = ROWS;
}

void BM_checks_500_rows(benchmark::State& state) {
  // The model and the posted form are made once, outside the loop, which leaves the checks and the
  // building of the save record as the timed work.
  const issue::FormModel model = issue::_wystaw_sections_model(profile());
  const auto posted = form(number(0));
  const std::string today = core::local_time_text("%Y-%m-%d");
  for (auto _ : state) {
    const issue::IssueFormCheck checked = issue::check_issue_form(posted, model, today);
    if (!checked.passed()) throw std::runtime_error("checks failed");
    benchmark::DoNotOptimize(issue::draft_save_of(checked, model, std::nullopt, std::nullopt));
  }
}

void BM_save_and_schema_check_500_rows(benchmark::State& state) {
  testsupport::TestServer server;  // its storage folder and database
  const issue::FormModel model = issue::_wystaw_sections_model(profile());
  const std::string today = core::local_time_text("%Y-%m-%d");
  const auto xsd = fa3::_locate_xsd_path(testsupport::source_dir());
  long i = 0;
  double save_seconds = 0, schema_seconds = 0;
  for (auto _ : state) {
    // Making the form and checking it happen inside the loop but before the first clock reading.
    // They count in the benchmark's own time, not in the two counters.
    const db::DraftSave save = issue::draft_save_of(issue::check_issue_form(form(number(i++)), model, today), model,
                                                    std::nullopt, std::nullopt);
    const auto started = std::chrono::steady_clock::now();
    const db::SavedDraft saved = db::save_draft_with_items(save);
    const auto stored = std::chrono::steady_clock::now();
    // Reads the draft back by its id, so the second counter covers loading, building and
    // validating the document. The test for a missing document comes first because it is
    // dereferenced right after.
    const fa3::DraftDocument document = fa3::generate_fa3_from_draft_id(saved.id);
    if (!document.document || !fa3::validate_fa3_xml(*document.document, xsd).valid)
      throw std::runtime_error("document not valid: " + document.error);
    const auto checked = std::chrono::steady_clock::now();
    save_seconds += std::chrono::duration<double>(stored - started).count();
    schema_seconds += std::chrono::duration<double>(checked - stored).count();
  }
  // kAvgIterations divides the sum by the number of iterations: 0.4 s over 20 saves is shown as 20
  // ms.
  state.counters["save_ms"] = benchmark::Counter(save_seconds * 1000, benchmark::Counter::kAvgIterations);
  state.counters["build_and_schema_ms"] = benchmark::Counter(schema_seconds * 1000, benchmark::Counter::kAvgIterations);
}

}  // namespace

// Wall time is needed because the server answers on other threads, whose work the benchmark
// thread's CPU time would miss.
BENCHMARK(BM_post_500_rows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_checks_500_rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_save_and_schema_check_500_rows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

BENCHMARK_MAIN();
