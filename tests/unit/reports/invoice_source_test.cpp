// The store reads of the reports: order, decryption and the rows without metadata.
#include <gtest/gtest.h>

#include <functional>

#include "db/connection.h"
#include "db/db_fixture.h"
#include "db/invoice_store.h"
#include "db/meta_store.h"
#include "db/schema.h"
#include "report_invoices.h"
#include "reports/invoice_source.h"

namespace {

// Invoices are written into a test database with store_invoice and read back two ways:
// load_filter_source gives a tab's rows by storage date, load_tab_invoices gives its documents by
// descending number. The tests check the order of both reads, that each document stays with its
// own number, and when a second read may return the rows already held. That last check compares
// the returned pointers, so equal contents in a new object count as a fresh read.
class InvoiceSource : public dbtest::StoreTest {};

// A-2 and A-4 get no storage date and S-1 goes to tab 1 with the latest date, so a read that
// ignored the tab would put S-1 first.
TEST_F(InvoiceSource, NewestStorageDateFirstRowsWithoutMetadataLast) {
  reporttest::FixtureInvoice inv;
  const std::string xml = reporttest::fa3_xml(inv);
  reporttest::store_invoice("A-1", "2", xml, "2025-01-01T00:00:00Z");
  reporttest::store_invoice("A-2", "2", xml);
  reporttest::store_invoice("A-3", "2", xml, "2025-03-01T00:00:00Z", 1);
  reporttest::store_invoice("A-4", "2", xml);
  reporttest::store_invoice("S-1", "1", xml, "2025-05-01T00:00:00Z");
  // rfind with position 0 matches only at the start, so this proves the stored column carries the
  // ENC: prefix and the reads below have to decrypt it.
  EXPECT_NE(raw("SELECT xml_data FROM faktury WHERE ksef_number='A-1'").rfind("ENC:", 0), std::string::npos);

  const auto& rows = *reports::load_filter_source("2");
  std::vector<std::string> order;
  for (const auto& r : rows) order.push_back(r.ksef_number);
  // A-3 (March) precedes A-1 (January); the two without a date tie and fall back to descending
  // number, A-4 before A-2.
  EXPECT_EQ(order, (std::vector<std::string>{"A-3", "A-1", "A-4", "A-2"}));
  EXPECT_EQ(rows[0].extract.invoice_number, inv.number);
  EXPECT_EQ(rows[0].payment_status, 1);
  EXPECT_EQ(rows[0].permanent_storage_date, "2025-03-01T00:00:00Z");
  EXPECT_EQ(rows[2].permanent_storage_date, "");

  const auto& docs = *reports::load_tab_invoices("2");
  ASSERT_EQ(docs.size(), 4u);
  // This read ignores storage dates: A-4 has none, yet it leads as the highest number.
  EXPECT_EQ(docs[0].ksef_number, "A-4");
  EXPECT_EQ(docs[0].extract.first_p2, inv.number);
}

// An empty storage date counts as missing but comes before a missing metadata row (the
// order of SQLite's DESC on '' and NULL); enough rows for the reads to decrypt on several
// threads, each document staying with its own number.
TEST_F(InvoiceSource, EmptyDateBeforeNoMetadataAndEveryDocumentWithItsNumber) {
  reporttest::FixtureInvoice inv;
  auto xml_of = [&](int i) {
    inv.number = "FV/" + std::to_string(i);
    return reporttest::fa3_xml(inv);
  };
  reporttest::store_invoice("B-0", "2", xml_of(0));
  // The numbers are chosen against the tie rule: if an empty date and missing metadata ranked
  // equal, descending number would put B-0 first.
  reporttest::store_invoice("A-0", "2", xml_of(0), "");
  constexpr int MANY = 1200;
  for (int i = 1; i <= MANY; ++i) {
    char number[16];
    // Zero padding makes text order equal number order, which the comparisons below rely on.
    std::snprintf(number, sizeof number, "N-%05d", i);
    // The seconds run from 10 to 59, always two digits, so dates sort as text. With 1200 invoices
    // over 50 values, 24 share each date and the number has to decide among them.
    reporttest::store_invoice(number, "2", xml_of(i), "2025-01-01T00:00:" + std::to_string(10 + i % 50) + "Z");
  }
  const auto rows_kept = reports::load_filter_source("2");
  const auto& rows = *rows_kept;
  ASSERT_EQ(rows.size(), MANY + 2u);
  EXPECT_EQ(rows[MANY].ksef_number, "A-0");
  EXPECT_EQ(rows[MANY + 1].ksef_number, "B-0");
  for (size_t i = 1; i < MANY; ++i) {
    const auto& a = rows[i - 1];
    const auto& b = rows[i];
    ASSERT_TRUE(a.permanent_storage_date > b.permanent_storage_date ||
                (a.permanent_storage_date == b.permanent_storage_date && a.ksef_number > b.ksef_number));
  }
  const auto docs_kept = reports::load_tab_invoices("2");
  const auto& docs = *docs_kept;
  ASSERT_EQ(docs.size(), MANY + 2u);
  for (size_t i = 0; i < MANY; ++i) {
    // Dropping "N-" leaves the digits: N-01199 gives 1199, whose document must say FV/1199. A
    // document swapped between threads would show here.
    const int n = std::stoi(rows[i].ksef_number.substr(2));
    ASSERT_EQ(rows[i].extract.invoice_number, "FV/" + std::to_string(n));
    // Descending numbers without gaps: i = 0 expects N-01200 and i = 1199 expects N-00001.
    ASSERT_EQ(docs[i].ksef_number, "N-" + std::string(5 - std::to_string(MANY - i).size(), '0') + std::to_string(MANY - i));
    ASSERT_EQ(docs[i].extract.first_p2, "FV/" + std::to_string(MANY - i));
  }
}

// The rows read for a report are kept while nothing they come from changes, and every write to
// what they come from makes the next report read the tab again.
TEST_F(InvoiceSource, KeptRowsLastUntilAWriteToWhatTheyAreReadFrom) {
  reporttest::FixtureInvoice inv;
  reporttest::store_invoice("A-1", "2", reporttest::fa3_xml(inv), "2025-01-01T00:00:00Z");
  reporttest::store_invoice("A-2", "2", reporttest::fa3_xml(inv), "2025-02-01T00:00:00Z");
  reporttest::store_invoice("S-1", "1", reporttest::fa3_xml(inv), "2025-02-01T00:00:00Z");

  const auto first = reports::load_filter_source("2");
  EXPECT_EQ(reports::load_filter_source("2"), first) << "nothing changed: the same rows";
  const auto statements = reports::load_tab_invoices("2");
  EXPECT_EQ(reports::load_tab_invoices("2"), statements);
  exec("INSERT INTO contractors (nip, name) VALUES ('1', 'A')");
  EXPECT_EQ(reports::load_filter_source("2"), first) << "a write elsewhere keeps them";
  // An extract gone changes no report (the document is read instead): the rows stay, and read
  // again they say the same.
  exec("DELETE FROM faktury_extract WHERE ksef_number = 'A-1'");
  EXPECT_EQ(reports::load_filter_source("2"), first);
  // S-1 belongs to tab 1. The next two checks compare values instead of pointers, so they hold
  // whether or not this write makes tab 2 be read again. A-1 is at index 1 because A-2 has the
  // later date.
  db::toggle_payment_status("S-1");
  EXPECT_EQ((*reports::load_filter_source("2"))[1].extract.invoice_number, (*first)[1].extract.invoice_number);
  EXPECT_EQ((*reports::load_filter_source("2"))[1].ksef_number, "A-1");
  EXPECT_EQ(reports::load_filter_source("1")->size(), 1u) << "another tab is read for itself";

  inv.number = "FV/NOWA";
  // The writes run in this order and build on each other, so the indexes in each check depend on
  // the earlier entries. A-1 starts at index 1, moves to 0 with its March date, and falls behind
  // A-2 once its metadata is removed. Reordering entries means working the indexes out again.
  const struct {
    const char* write;
    std::function<void()> run;
    std::function<bool(const std::vector<reports::StoredInvoice>&)> seen;
  } writes[] = {
      {"payment mark", [] { db::toggle_payment_status("A-1"); },
       [](const auto& rows) { return rows[1].payment_status == 1; }},
      {"storage date", [this] { exec("UPDATE faktury_meta SET permanent_storage_date = '2025-03-01T00:00:00Z' WHERE ksef_number = 'A-1'"); },
       [](const auto& rows) { return rows[0].ksef_number == "A-1"; }},
      {"document replaced", [&] {
         // The update bypasses store_invoice and changes only the document column; FV/NOWA can
         // appear only if the number comes from the new document.
         db::with_db([&](SQLite::Database& conn) {
           SQLite::Statement update(conn, "UPDATE faktury SET xml_data = ? WHERE ksef_number = 'A-2'");
           update.bind(1, reporttest::fa3_xml(inv));
           update.exec();
         });
       },
       [](const auto& rows) { return rows[1].extract.invoice_number == "FV/NOWA"; }},
      {"invoice added", [&] { reporttest::store_invoice("A-3", "2", reporttest::fa3_xml(inv)); },
       [](const auto& rows) { return rows.size() == 3 && rows[2].ksef_number == "A-3"; }},
      {"metadata removed", [this] { exec("DELETE FROM faktury_meta WHERE ksef_number = 'A-1'"); },
       [](const auto& rows) { return rows[0].ksef_number == "A-2" && rows[1].permanent_storage_date.empty(); }},
      {"database cleared", [] { db::clear_database_tables(); }, [](const auto& rows) { return rows.empty(); }},
  };
  auto before = reports::load_filter_source("2");
  for (const auto& w : writes) {
    // Read before the write, so that the document list is checked for renewal separately from the
    // filter rows.
    const auto tab_before = reports::load_tab_invoices("2");
    w.run();
    const auto after = reports::load_filter_source("2");
    EXPECT_NE(after, before) << w.write;
    EXPECT_TRUE(w.seen(*after)) << w.write;
    EXPECT_NE(reports::load_tab_invoices("2"), tab_before) << w.write;
    before = after;
  }
  EXPECT_TRUE(reports::load_tab_invoices("2")->empty());
}

}  // namespace
