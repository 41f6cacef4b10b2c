// The filtered list of one set: the filter values read from a query, the filter pass over the
// stored invoices, the counterparty choices, the one-line summary and the export query.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "invoice/report_extract.h"
#include "reports/filter_set.h"

namespace reports {

// The query of a request: every value of every key, in the order received.
using QueryParams = std::multimap<std::string, std::string>;

// One stored invoice with its report extract, in the store's list order.
struct StoredInvoice {
  std::string ksef_number;
  std::string typ;
  std::optional<int> payment_status;
  invoice::ListExtract extract;
  std::string permanent_storage_date;  // empty when there is no metadata row
};

struct FilterValues {
  std::string ksef;
  std::string date_from, date_to;   // as typed
  std::string payment_filter = "wszystkie";
  std::string item_query;
  std::vector<std::string> counterparty_nips;
};

struct FilteredRow {
  std::string ksef_number, typ_label, invoice_number, issue_date, due_date;
  std::string seller_name, seller_nip, buyer_name, buyer_nip;
  std::string item_names_text, item_names_preview, value_summary;
  double gross_amount = 0;
  std::string currency;  // the invoice's currency code; empty for PLN
  int payment_status = 0;
};

struct CounterpartyChoice {
  std::string nip, name;
};

struct FilteredList {
  FilterValues filters;
  std::vector<FilteredRow> rows;
  std::vector<CounterpartyChoice> choices;  // from every row of the set, before filtering
};

FilterValues read_filter_values(const FilterSet& set, const QueryParams& query);
// One pass over the rows (only those of the set's tab are used), in their order.
FilteredList build_filtered_list(const FilterSet& set, const std::vector<StoredInvoice>& invoices,
                                 const FilterValues& filters);

// The counterparty shown first in a print: "name (NIP: nip)".
std::string counterparty_text(const FilterSet& set, const FilteredRow& row);

// The present filter parts joined by " | "; the dates as typed.
std::string filter_summary(const FilterSet& set, const FilterValues& filters);
// The request's own filter values, trimmed, empties dropped, URL-encoded.
std::string export_query_string(const FilterSet& set, const QueryParams& query);

// Page values.
nlohmann::json filters_json(const FilterSet& set, const FilterValues& filters);
nlohmann::json row_json(const FilterSet& set, const FilteredRow& row);
nlohmann::json rows_json(const FilterSet& set, const std::vector<FilteredRow>& rows);

}  // namespace reports
