// The stored invoices the reports read, each in one statement with its XML decrypted: the
// filtered lists' rows with their storage dates, and a tab's documents for the statements.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "reports/filtered_list.h"

namespace reports {

// The tab's faktury rows with the permanent_storage_date of their faktury_meta row, newest
// storage date first (rows without one last), then by KSeF number descending.
std::vector<StoredInvoice> load_filter_source(std::string_view typ);

struct TabDocument {
  std::string ksef_number;
  std::string xml;
};
// The tab's documents in descending KSeF number order (the order of
// get_invoices_numbers_from_faktury), read in one statement instead of one per number.
std::vector<TabDocument> load_tab_documents(std::string_view typ);

}  // namespace reports
