// The four invoice-list renderers of the dashboard tabs. They are one family: each tab is a
// row of TAB_SPECS, and render_tab_table does the work for all of them.
#pragma once
#include <array>
#include <map>
#include <string>

#include "web/tables/list_query.h"

namespace web::tables {

struct TabSpec {
  const char* tab;                 // "1".."4"
  const char* subject;             // Subject1..Subject4
  const char* label;               // sprzedazowe, zakupowe, inne, upowaznione
  const char* table_id;
  const char* counterparty_label;  // header text and data-counterparty-label
  bool counterparty_is_buyer;      // sales list: the buyer, the others: the seller
  bool supplier_filter;            // purchase list: selected_nips and the supplier drop-down
  const char* default_payment_filter;
};

// The settings of a tab code, or nullptr for anything but "1".."4".
const TabSpec* find_tab_spec(const std::string& tab);
const std::array<TabSpec, 4>& tab_specs();

struct TabTable {
  std::string html;  // the table, then (purchase tab) the supplier drop-down
  std::map<std::string, std::string> dostawcy;  // purchase tab: NIP -> name
  long long total_count = 0;
  long long page = 1;
  long long per_page = DEFAULT_PER_PAGE;
  long long all_count = 0;
  bool show_all = false;
};

// The payment filter ("oplacone", "nieoplacone", else all) and the sort act on the whole tab:
// total_count is what the filters leave, and the page is taken in the sort's order.
TabTable render_tab_table(const TabSpec& spec, const QueryParams& query, const std::string& payment_filter);

TabTable render_faktury_sprzedazowe(const QueryParams& query, const std::string& payment_filter = "nieoplacone");
TabTable render_faktury_zakupowe(const QueryParams& query, const std::string& payment_filter = "wszystkie");
TabTable render_faktury_inne(const QueryParams& query, const std::string& payment_filter = "nieoplacone");
TabTable render_faktury_upowazlnione(const QueryParams& query, const std::string& payment_filter = "nieoplacone");

}  // namespace web::tables
