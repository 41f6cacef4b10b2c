// The statement pages: the catalogue of eight slots and the values of one statement, computed
// from the report extracts of its tab's invoices on every request.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "invoice/report_extract.h"
#include "reports/filtered_list.h"

namespace reports {

// [{nr, name}] for nr 1 to 8.
nlohmann::json statement_catalogue();
bool is_statement_number(int nr);
// The tab whose documents statement nr reads: "2" for 1 to 3, "1" for 4, "" for the rest.
std::string statement_tab(int nr);

struct TabInvoice {
  std::string ksef_number;
  invoice::StatementExtract extract;
};

struct StatementInput {
  // The statement's tab, in store order (shared with the kept rows of reports::load_tab_invoices).
  std::shared_ptr<const std::vector<TabInvoice>> invoices = std::make_shared<const std::vector<TabInvoice>>();
  std::vector<std::string> ticked_suppliers;  // used by statement 3
};

// The values of zestawienie_detail.html: nr, faktury, date_from, date_to, date_error,
// report3, report4 (numbers as text with two decimals, counts as text).
nlohmann::json statement_view(int nr, const QueryParams& query, const StatementInput& input);

// "YYYY-MM" as "marzec 2025"; other texts as the rule says.
std::string month_label(const std::string& month);
// A trimmed text of Y-M-D with a real date, written YYYY-MM-DD; empty when none.
std::string iso_date(const std::string& text);

}  // namespace reports
