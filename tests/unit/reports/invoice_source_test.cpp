// The store reads of the reports: order, decryption and the rows without metadata.
#include <gtest/gtest.h>

#include "db/db_fixture.h"
#include "report_invoices.h"
#include "reports/invoice_source.h"

namespace {

class InvoiceSource : public dbtest::StoreTest {};

TEST_F(InvoiceSource, NewestStorageDateFirstRowsWithoutMetadataLast) {
  reporttest::FixtureInvoice inv;
  const std::string xml = reporttest::fa3_xml(inv);
  reporttest::store_invoice("A-1", "2", xml, "2025-01-01T00:00:00Z");
  reporttest::store_invoice("A-2", "2", xml);
  reporttest::store_invoice("A-3", "2", xml, "2025-03-01T00:00:00Z", 1);
  reporttest::store_invoice("A-4", "2", xml);
  reporttest::store_invoice("S-1", "1", xml, "2025-05-01T00:00:00Z");
  EXPECT_NE(raw("SELECT xml_data FROM faktury WHERE ksef_number='A-1'").rfind("ENC:", 0), std::string::npos);

  const auto rows = reports::load_filter_source("2");
  std::vector<std::string> order;
  for (const auto& r : rows) order.push_back(r.ksef_number);
  EXPECT_EQ(order, (std::vector<std::string>{"A-3", "A-1", "A-4", "A-2"}));
  EXPECT_EQ(rows[0].xml_data, xml);
  EXPECT_EQ(rows[0].payment_status, 1);
  EXPECT_EQ(rows[0].permanent_storage_date, "2025-03-01T00:00:00Z");
  EXPECT_EQ(rows[2].permanent_storage_date, "");

  const auto docs = reports::load_tab_documents("2");
  ASSERT_EQ(docs.size(), 4u);
  EXPECT_EQ(docs[0].ksef_number, "A-4");
  EXPECT_EQ(docs[0].xml, xml);
}

}  // namespace
