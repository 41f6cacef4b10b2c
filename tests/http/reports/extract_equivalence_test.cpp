// The reports read the extract stored beside each XML; with every extract gone they read the
// XML itself. Both must give the same pages and documents, byte for byte (the print time
// aside), over the official sample invoices, the benchmark's generated invoices and a few odd
// documents; and a store without extracts gets them back at the next start.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "db/connection.h"
#include "db/schema.h"
#include "invoice_generator.h"
#include "pdf/pdf_tools.h"
#include "report_server.h"
#include "support/test_paths.h"
#include "xlsx_dump.h"

namespace {

using reporttest::FixtureInvoice;

constexpr int GENERATED = 150;

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Documents that take the readers' odd paths: not XML, no children, another namespace, amounts
// converted to PLN, no gross, commas and spaces in amounts, names to escape.
// Where two answers part, with a little context, instead of both whole pages.
std::string first_difference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  if (at == a.size() && at == b.size()) return "";
  const size_t from = at > 80 ? at - 80 : 0;
  return "at " + std::to_string(at) + ":\n" + a.substr(from, 200) + "\n--- against ---\n" + b.substr(from, 200);
}

std::vector<std::string> odd_documents() {
  std::vector<std::string> out = {"<<not xml", "<Faktura/>",
                                  "<Faktura xmlns=\"urn:other\"><Fa><P_2>X/1</P_2><P_1>2025-05-05</P_1><P_13_1>10</P_13_1>"
                                  "<P_15>12.30</P_15></Fa><Podmiot1><Nazwa>Obcy</Nazwa><NIP>777</NIP></Podmiot1></Faktura>"};
  FixtureInvoice a;
  a.number = "FZ/<1>&2";
  a.seller_name = "Alfa & Syn \"Ł\"";
  a.items = {"  Klej & taśma ", "", "B", "C <x>"};
  a.amounts = {{"P_13_1", "1 000,50"}, {"P_14_1", "230,12"}, {"P_14_1W", "98.5"}, {"P_13_2", "abc"}};
  a.gross = std::nullopt;
  a.sale_date = "";
  out.push_back(reporttest::fa3_xml(a));
  FixtureInvoice b = a;
  b.number = "FZ/2";
  b.seller_nip = "";
  b.buyer_name = "";
  b.gross = "12.3.4";
  b.sale_date = "2025-04-30";
  b.full_document = true;
  out.push_back(reporttest::fa3_xml(b));
  return out;
}

class ExtractEquivalence : public reporttest::ReportServerTest {
 protected:
  void SetUp() override {
    ReportServerTest::SetUp();
    int n = 0;
    auto store = [&](const std::string& xml, const std::string& tab) {
      char number[40];
      std::snprintf(number, sizeof number, "9999999999-20250%03d-EQ%04d-%s", n % 300, n, tab.c_str());
      const std::string date = "2025-0" + std::to_string(1 + n % 9) + "-1" + std::to_string(n % 10) + "T10:00:00Z";
      reporttest::store_invoice(number, tab, xml, n % 7 == 3 ? std::nullopt : std::optional(date), n % 3 == 0);
      ++n;
    };
    const auto samples = testsupport::shared_dir() / "fixtures" / "fa3";
    if (std::filesystem::is_directory(samples))
      for (const auto& entry : std::filesystem::directory_iterator(samples))
        for (const char* tab : {"1", "2"}) store(read_all(entry.path()), tab);
    for (const std::string& xml : odd_documents())
      for (const char* tab : {"1", "2"}) store(xml, tab);
    for (int i = 0; i < GENERATED; ++i) {
      const reportbench::GeneratedInvoice g = reportbench::generated_invoice(i, i % 4 != 0);
      reporttest::store_invoice(g.ksef_number, i % 4 != 0 ? "2" : "1", reporttest::fa3_xml(g.invoice), g.storage_date,
                                g.payment_status);
    }
  }

  // Every page and document of the lists and statements, with the print time masked; one
  // session throughout, so that the pages carry the same tokens.
  std::map<std::string, std::string> reports() {
    static const std::regex NOW(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2})");
    if (!client) client = std::make_unique<testsupport::TestServer::Client>(server->client());
    std::map<std::string, std::string> out;
    auto fetch = [&](const std::string& path) {
      auto res = client->get(path);
      EXPECT_TRUE(res && res->status == 200) << path;
      if (!res) return std::string();
      return res->body;
    };
    const std::string wide = "date_from=2024-01-01&date_to=2026-12-31";
    for (const std::string base : {"/filtr-faktur", "/filtr-faktur-sprzedazowe"}) {
      const std::string nips = base == "/filtr-faktur" ? "supplier_nips" : "recipient_nips";
      for (const std::string& query : std::vector<std::string>{
               std::string(), "?" + wide, "?payment_filter=oplacone&item_query=%C5%BC", "?ksef=eq00&date_from=07.03.2025",
            "?" + nips + "=1111111111&" + nips + "=9999999999&" + nips + "=" + reportbench::supplier_nip(7),
            "?item_query=%26amp%3B&payment_filter=nieoplacone"}) {
        out[base + query] = fetch(base + query);
        out[base + "/wydruk-uproszczony" + query] = fetch(base + "/wydruk-uproszczony" + query);
      }
      // Read back by openpyxl, which takes a while: two of the queries.
      for (const std::string& query : {std::string(), "?" + wide + "&payment_filter=nieoplacone"})
        out[base + "/excel" + query] =
            std::regex_replace(reporttest::dump_xlsx(fetch(base + "/wydruk-uproszczony/excel" + query)).dump(1), NOW, "<now>");
      out[base + "/pdf"] = std::regex_replace(pdftest::text_of(fetch(base + "/wydruk-uproszczony/pdf?" + wide)), NOW, "<now>");
    }
    for (const std::string& path : std::vector<std::string>{
             "/zestawienia/1?" + wide, "/zestawienia/2?" + wide, "/zestawienia/4?" + wide,
          "/zestawienia/1?date_from=2026-02-01&date_to=2026-03-31", "/zestawienia/3",
          "/zestawienia/3?month_a=2026-01&month_b=2026-02&supplier_nip=9999999999&supplier_nip=" +
              reportbench::supplier_nip(7) + "&supplier_nip=777",
          "/zestawienia/3?month_a=2025-01&month_b=2025-03&supplier_nip=" + reportbench::supplier_nip(3)})
      out[path] = fetch(path);
    return out;
  }

  std::unique_ptr<testsupport::TestServer::Client> client;

  // On the server's own database.
  static size_t count(const std::string& table) {
    return db::with_db([&](SQLite::Database& conn) {
      return static_cast<size_t>(conn.execAndGet("SELECT COUNT(*) FROM " + table).getInt64());
    });
  }
};

TEST_F(ExtractEquivalence, ReportsFromTheExtractEqualReportsFromTheXml) {
  const size_t stored = count("faktury");
  ASSERT_GT(stored, size_t{GENERATED});
  ASSERT_EQ(count("faktury_extract"), stored) << "every stored XML has its extract";
  const auto from_extract = reports();
  EXPECT_NE(from_extract.at("/zestawienia/1?date_from=2024-01-01&date_to=2026-12-31").find("data-ksef="), std::string::npos);
  EXPECT_NE(from_extract.at("/filtr-faktur").find("Alfa &amp; Syn &quot;Ł&quot;"), std::string::npos);

  // The rows the reports keep between requests are let go as a store write would, so that the
  // reports read the store again: the documents now, the rebuilt extracts after the start.
  const auto read_again = [] {
    db::with_db([](SQLite::Database& conn) { conn.exec("UPDATE report_source_version SET n = n + 1"); });
  };
  db::with_db([](SQLite::Database& conn) { conn.exec("DELETE FROM faktury_extract"); });
  read_again();
  const auto from_xml = reports();
  for (const auto& [path, body] : from_extract) EXPECT_EQ(first_difference(body, from_xml.at(path)), "") << path;

  testing::internal::CaptureStdout();
  db::init_app_data();
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("Przygotowanie danych do raportow: " + std::to_string(stored) + " faktur"), std::string::npos)
      << console;
  EXPECT_EQ(count("faktury_extract"), stored);
  read_again();
  const auto rebuilt = reports();
  for (const auto& [path, body] : from_extract) EXPECT_EQ(first_difference(body, rebuilt.at(path)), "") << path;

  testing::internal::CaptureStdout();
  db::init_app_data();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a store that has its extracts starts without the line";
}

}  // namespace
