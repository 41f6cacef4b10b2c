/*
 * Puts invoices and suppliers straight into the database and reads the dashboard back over HTTP. A
 * test seeds metadata dated with days_ago, may store an fa_xml document under the same number, and
 * then asks page() for the result. The constructor stores KSeF credentials first, because without
 * them the dashboard only redirects to its settings.
 */
#include "dashboard_fixture.h"

#include <chrono>
#include <ctime>

#include "core/config_manager.h"
#include "db/connection.h"
#include "db/meta_store.h"

namespace dashboard_test {

// The hour is fixed text, so days_ago(0) can lie up to twelve hours in the future.
std::string days_ago(int days) {
  auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - std::chrono::hours(24 * days));
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT12:00:00Z", &utc);
  return buf;
}

// The arguments are inserted unescaped: a caller must write & as &amp; itself. The totals agree:
// 100.00 + 23.00 = 123.00.
std::string fa_xml(const std::string& seller, const std::string& buyer, const std::string& goods) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\">"
         "<Podmiot1><DaneIdentyfikacyjne><NIP>1111111111</NIP><Nazwa>" + seller + "</Nazwa></DaneIdentyfikacyjne></Podmiot1>"
         "<Podmiot2><DaneIdentyfikacyjne><NIP>2222222222</NIP><Nazwa>" + buyer + "</Nazwa></DaneIdentyfikacyjne></Podmiot2>"
         "<Fa><P_2>FV/1/2025</P_2><P_13_1>100.00</P_13_1><P_14_1>23.00</P_14_1><P_15>123.00</P_15>"
         "<FaWiersz><P_7>" + goods + "</P_7></FaWiersz>"
         "<Platnosc><TerminPlatnosci><Termin>2025-02-01</Termin></TerminPlatnosci></Platnosc></Fa></Faktura>";
}

void seed_meta(const std::string& ksef_number, const std::string& subject, const std::string& date, nlohmann::json meta) {
  // A storage date given by the caller wins over date.
  if (!meta.contains("permanentStorageDate")) meta["permanentStorageDate"] = date;
  db::save_faktura_meta(ksef_number, subject, date, meta);
}

void seed_supplier(const std::string& nip, const std::string& name) {
  db::with_db([&](SQLite::Database& conn) {
    SQLite::Statement q(conn, "INSERT INTO dostawcy (nip, nazwa) VALUES (?, ?)");
    q.bind(1, nip);
    q.bind(2, name);
    q.exec();
  });
}

DashboardTest::DashboardTest() : client(server.client()) {
  core::config_manager().save_ksef_credentials("1234567890", "20250101-EC-ABCDEF|nip-1234567890|0123456789abcdef");
}

std::string DashboardTest::page(const std::string& query) {
  auto r = client.get("/" + query);
  EXPECT_TRUE(r);
  // EXPECT_TRUE does not end the function, so a failed request must return before r is
  // dereferenced.
  if (!r) return "";
  EXPECT_EQ(r->status, 200) << query << "\n" << r->body;
  return r->body;
}

size_t pos(const std::string& hay, const std::string& needle) { return hay.find(needle); }

}  // namespace dashboard_test
