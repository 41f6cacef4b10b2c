// seed_report_invoices <storage folder>: builds the configuration store on the folder (so the
// program started on it later finds the same column key) and stores a few purchase and sales
// invoices for the browser test of the filtered lists.
#include <iostream>

#include "core/config_manager.h"
#include "db/db_path.h"
#include "db/schema.h"
#include "report_invoices.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: seed_report_invoices <storage folder>\n";
    return 2;
  }
  const std::filesystem::path storage = std::filesystem::absolute(argv[1]);
  core::StorageOptions options;
  options.program_root = storage;
  options.cwd = storage;
  core::init_config_manager(options);
  db::get_db_path(storage);
  db::init_app_data();

  using reporttest::FixtureInvoice;
  FixtureInvoice a;
  a.number = "FZ/01/2025";
  a.issue_date = "2025-01-15";
  a.seller_name = "Alfa Hurt";
  a.seller_nip = "1111111111";
  a.amounts = {{"P_13_1", "1000.00"}, {"P_14_1", "230.00"}};
  a.gross = "1230.00";
  FixtureInvoice b = a;
  b.number = "FZ/02/2025";
  b.issue_date = "2025-02-20";
  b.gross = "2460.00";
  FixtureInvoice c = a;
  c.number = "FZ/03/2025";
  c.issue_date = "2025-02-25";
  c.seller_name = "Beta Serwis";
  c.seller_nip = "3333333333";
  c.gross = "500.00";
  FixtureInvoice sale = a;
  sale.number = "FS/01/2025";
  sale.seller_name = "Nasza Firma";
  sale.seller_nip = "2222222222";
  sale.buyer_name = "Klient Gamma";
  sale.buyer_nip = "4444444444";
  reporttest::store_invoice("1111111111-20250115-AAAAAA-01", "2", reporttest::fa3_xml(a), "2025-01-16T10:00:00Z");
  reporttest::store_invoice("1111111111-20250220-AAAAAA-02", "2", reporttest::fa3_xml(b), "2025-02-21T10:00:00Z");
  reporttest::store_invoice("3333333333-20250225-AAAAAA-03", "2", reporttest::fa3_xml(c), "2025-02-26T10:00:00Z");
  reporttest::store_invoice("2222222222-20250115-AAAAAA-04", "1", reporttest::fa3_xml(sale), "2025-01-16T11:00:00Z");
  std::cout << "seeded " << db::get_db_path() << std::endl;
  return 0;
}
