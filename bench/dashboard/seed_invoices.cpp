/*
 * Builds invoices from a running index and writes them through the shared database connection.
 * make_invoice turns an index into one record: the index alone picks the tab, age, supplier and
 * amounts, and the text helpers format the parts. seed_invoices loads the sample document once,
 * then stores the metadata row and the document row of an index side by side under one KSeF
 * number, and finishes with the suppliers. The configuration store has to be built before it runs,
 * because both the connection and the encryption are used straight away.
 */
#include "seed_invoices.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "db/connection.h"
#include "db/db_crypto.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace dashboard_bench {
namespace {

constexpr int SUPPLIERS = 60;
constexpr int SPREAD_DAYS = 360;  // twice the list window, so the window filter has work to do

// The formatted text has to fit 40 bytes with its terminator. The longest format used here, the
// storage date, gives 32 characters.
std::string utc_text(std::chrono::system_clock::time_point t, const char* format) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm utc{};
  gmtime_r(&tt, &utc);
  char buf[40];
  std::strftime(buf, sizeof buf, format, &utc);
  return buf;
}

// Pads with zeros on the left: digits(7, 2) gives "07". The width is a minimum, so a longer value
// is printed whole.
std::string digits(long long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", width, value);
  return buf;
}

// Both supplier helpers take i modulo SUPPLIERS, so a number keeps its name wherever it appears: i
// = 1 and i = 61 both give "5210000001" and "nr 1". The rows written to dostawcy rely on this to
// match the sellers of the invoices.
std::string supplier_nip(int i) { return "52" + digits(10'000'000 + i % SUPPLIERS, 8); }
std::string supplier_name(int i) { return "Hurtownia Zaopatrzenia nr " + std::to_string(i % SUPPLIERS) + " sp. z o.o."; }

// The text between <tag> and </tag> (first occurrence) replaced by `value`.
void replace_element(std::string& xml, const std::string& tag, const std::string& value) {
  // The tag is matched with its closing bracket, so an element written with attributes is not
  // found.
  const std::string open = "<" + tag + ">";
  const size_t from = xml.find(open);
  const size_t to = xml.find("</" + tag + ">", from);
  // One test covers both cases: when the opening tag is absent, the search for the closing tag
  // starts at npos and fails too. The exception leaves seed_invoices before its commit, so nothing
  // is stored.
  if (from == std::string::npos || to == std::string::npos) throw std::runtime_error("sample lacks " + tag);
  xml.replace(from + open.size(), to - from - open.size(), value);
}

// One invoice for both tables. subject ("Subject1") is the typ of the metadata row, while tab
// ("1") is the typ of the document row.
struct Invoice {
  std::string ksef_number;
  std::string subject;
  std::string tab;
  std::string storage_date;
  std::string seller_nip;
  nlohmann::json meta;
  std::string xml;
};

// Four consecutive indexes make one invoice for each tab on the same day offset, and the offset
// grows by a day with the next four. For i = 5 the tab is 2 and the storage time is one day and
// five seconds ago; at i = 1440 the offset is back to zero.
Invoice make_invoice(int i, const std::string& own_nip, const std::string& sample) {
  const int tab = 1 + i % 4;
  const auto stored_at = std::chrono::system_clock::now() - std::chrono::hours(24 * ((i / 4) % SPREAD_DAYS)) -
                         std::chrono::seconds(i % 86'400);
  const std::string day = utc_text(stored_at, "%Y%m%d");
  Invoice inv;
  inv.tab = std::to_string(tab);
  inv.subject = "Subject" + inv.tab;
  inv.seller_nip = tab == 1 ? own_nip : supplier_nip(i);
  const std::string seller_name = tab == 1 ? "Biuro Rachunkowe Tavir sp. z o.o." : supplier_name(i);
  // The part built from i keeps the numbers distinct, since the seller and the day recur and the
  // last part repeats after 100 invoices.
  inv.ksef_number = inv.seller_nip + "-" + day + "-" + digits(0x1000'0000'0000LL + i, 12) + "-" + digits(i % 100, 2);
  inv.storage_date = utc_text(stored_at, "%Y-%m-%dT%H:%M:%S.000000+00:00");
  const std::string number = "FV/" + std::to_string(i) + "/" + day.substr(0, 4);
  // Net runs from 100 to 9,099 and then starts again. For i = 50 it is 150.00, with 34.50 VAT and
  // 184.50 gross.
  const double net = 100.0 + i % 9'000, vat = net * 0.23;
  inv.meta = {{"ksefNumber", inv.ksef_number},
              {"invoiceNumber", number},
              {"issueDate", utc_text(stored_at, "%Y-%m-%d")},
              {"invoicingDate", inv.storage_date},
              {"acquisitionDate", inv.storage_date},
              {"permanentStorageDate", inv.storage_date},
              {"seller", {{"nip", inv.seller_nip}, {"name", seller_name}}},
              {"buyer", {{"identifier", {{"type", "Nip"}, {"value", "1111111111"}}}, {"name", "F.H.U. Jan Kowalski"}}},
              {"netAmount", net},
              {"vatAmount", vat},
              {"grossAmount", net + vat},
              {"currency", "PLN"},
              {"invoiceType", "Vat"},
              {"formCode", {{"systemCode", "FA (3)"}, {"schemaVersion", "1-0E"}, {"value", "FA"}}},
              {"isSelfInvoicing", false},
              {"hasAttachment", false}};
  inv.xml = sample;
  // replace_element changes the first occurrence, so this counts on the seller's NIP and Nazwa
  // standing before the buyer's in the sample. The amounts and dates in the document stay those of
  // the sample.
  replace_element(inv.xml, "NIP", inv.seller_nip);
  replace_element(inv.xml, "Nazwa", seller_name);
  replace_element(inv.xml, "P_2", number);
  return inv;
}

}  // namespace

std::string sample_invoice_xml() {
  const auto path = testsupport::shared_dir() / "fixtures" / "fa3" / "FA_3_Przyklad_1.xml";
  return testsupport::read_file(path);
}

void seed_invoices(int per_tab, const std::string& own_nip) {
  const std::string sample = sample_invoice_xml();
  db::with_db([&](SQLite::Database& conn) {
    SQLite::Transaction tx(conn);
    SQLite::Statement meta(conn,
                           "INSERT INTO faktury_meta (ksef_number, typ, permanent_storage_date, meta_json, nip)"
                           " VALUES (?, ?, ?, ?, ?)");
    SQLite::Statement xml(conn, "INSERT INTO faktury (ksef_number, xml_data, typ) VALUES (?, ?, ?)");
    // The tab comes from i % 4, so 4 * per_tab indexes give exactly per_tab rows to each tab.
    for (int i = 0; i < 4 * per_tab; ++i) {
      const Invoice inv = make_invoice(i, own_nip, sample);
      meta.bind(1, inv.ksef_number);
      meta.bind(2, inv.subject);
      meta.bind(3, inv.storage_date);
      meta.bind(4, db::encrypt_value(inv.meta.dump()));
      meta.bind(5, inv.seller_nip);
      meta.exec();
      // A statement that has run must be reset before it can be bound again; reusing the two
      // prepared statements saves parsing the SQL for each row.
      meta.reset();
      xml.bind(1, inv.ksef_number);
      xml.bind(2, db::encrypt_value(inv.xml));
      xml.bind(3, inv.tab);
      xml.exec();
      xml.reset();
    }
    SQLite::Statement supplier(conn, "INSERT INTO dostawcy (nip, nazwa) VALUES (?, ?)");
    for (int i = 0; i < SUPPLIERS; ++i) {
      supplier.bind(1, supplier_nip(i));
      supplier.bind(2, supplier_name(i));
      supplier.exec();
      supplier.reset();
    }
    // Without the commit the transaction's destructor rolls everything back, suppliers included.
    tx.commit();
  });
}

}  // namespace dashboard_bench
