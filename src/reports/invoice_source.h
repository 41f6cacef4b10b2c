// The stored invoices the reports read, each in one statement with its report extract: the
// filtered lists' rows with their storage dates, and a tab's invoices for the statements. An
// invoice whose stored extract is missing or of another version is read from its XML. The rows
// last read for each kind of report are kept until the store changes (reports/tab_cache.h).
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reports/filtered_list.h"
#include "reports/statements.h"

namespace reports {

// The tab's faktury rows with the permanent_storage_date of their faktury_meta row, newest
// storage date first (rows without one last), then by KSeF number descending. The extracts hold
// what the filtered lists read (db::ExtractPart::lists).
std::shared_ptr<const std::vector<StoredInvoice>> load_filter_source(std::string_view typ);

// The tab's invoices in descending KSeF number order (the order of
// get_invoices_numbers_from_faktury), read in one statement instead of one per number. The
// extracts hold what the statements read (db::ExtractPart::statements).
std::shared_ptr<const std::vector<TabInvoice>> load_tab_invoices(std::string_view typ);

}  // namespace reports
