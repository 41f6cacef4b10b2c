// One page of a tab's stored invoices: the list parameters read from the query, the 180-day
// window, and the selection of the page's metadata rows with its counts.
#pragma once
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace web::tables {

// The request's query parameters (the same type as httplib::Params).
using QueryParams = std::multimap<std::string, std::string>;

inline constexpr long long DEFAULT_PER_PAGE = 50;
inline constexpr int WINDOW_DAYS = 180;

// Column indexes the lists sort by.
inline constexpr long long SORT_BY_DATE = 1;
inline constexpr long long SORT_BY_DUE_DATE = 5;

struct ListQuery {
  long long page = 1;
  long long per_page = DEFAULT_PER_PAGE;
  bool show_all = false;
  long long sort_col = SORT_BY_DATE;
  std::string sort_dir = "desc";
  std::vector<std::string> selected_nips;  // purchase tab only
  std::string payment_filter = "wszystkie";  // "wszystkie", "oplacone" (paid) or "nieoplacone"
};

// Values that are not whole numbers fall back to the defaults; a page below 1 counts as 1 and
// a page size of zero or less as the default. The payment filter is the one given (the
// dashboard's, which defaults by tab), anything but "oplacone" and "nieoplacone" meaning all.
ListQuery parse_list_query(const QueryParams& query, bool reads_selected_nips,
                           const std::string& payment_filter = "wszystkie");

// The UTC calendar date WINDOW_DAYS before now, as YYYY-MM-DD.
std::string window_start_date(std::chrono::system_clock::time_point now);

struct MetaRow {
  std::string ksef_number;
  std::string stored_meta;  // as stored (encrypted); "" when there is none
};
// The metadata object of a stored value: always an object, empty when the value is unreadable.
nlohmann::json read_meta(const std::string& stored);

struct ListPage {
  std::vector<MetaRow> rows;
  long long total_count = 0;  // under the window, supplier and payment filters
  long long all_count = 0;    // every invoice of the subject type
};

// The statements of one list: the filtered count (added up from the day counts the store keeps,
// unless suppliers are chosen) and the page in the sort's order over the whole list, both taking
// `values` in order; the page then takes `limit` and `offset`.
struct ListSql {
  std::string count_sql;
  std::string page_sql;
  std::vector<std::string> values;
  long long limit = DEFAULT_PER_PAGE;
  long long offset = 0;
};
ListSql list_sql(const std::string& subject, const ListQuery& query, const std::string& window_start);

// Two counts (list_sql's and the one of every row of the subject) and the page, on one connection.
ListPage select_list_page(const std::string& subject, const ListQuery& query, const std::string& window_start);


}  // namespace web::tables
