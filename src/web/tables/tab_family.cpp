/*
 * Turns one tab's request into a finished table: the query is parsed, one page of metadata rows is
 * selected, the stored documents of those rows are fetched, and the HTML is made from both. The
 * fixed tab entries steer these steps through their subject, labels and supplier flag. The four
 * named entry points differ only in the entry they pass.
 */
#include "web/tables/tab_family.h"

#include <algorithm>

#include "core/clock.h"
#include "db/invoice_store.h"
#include "db/selection_store.h"
#include "web/tables/list_html.h"

namespace web::tables {
namespace {

// The order matters, as the named entry points pick their tab by position. The due-date join reads
// a subject from its eighth character on, so "Subject2" gives "2"; a subject of another shape
// would find no due dates.
const std::array<TabSpec, 4> TAB_SPECS = {{
    {"1", "Subject1", "sprzedazowe", "table-faktury-sprzedazowe", "Nabywca", true, false, "nieoplacone"},
    {"2", "Subject2", "zakupowe", "table-faktury-zakupowe", "Sprzedawca", false, true, "wszystkie"},
    {"3", "Subject3", "inne", "table-faktury-inne", "Sprzedawca", false, false, "nieoplacone"},
    {"4", "Subject4", "upowaznione", "table-faktury-upowazlnione", "Sprzedawca", false, false, "nieoplacone"},
}};

std::vector<std::string> page_numbers(const std::vector<MetaRow>& rows) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(r.ksef_number);
  return out;
}

}  // namespace

const std::array<TabSpec, 4>& tab_specs() { return TAB_SPECS; }

// Matches the whole tab code and gives nullptr for any other text, so callers must check. The
// entry is static and not the caller's to free.
const TabSpec* find_tab_spec(const std::string& tab) {
  for (const auto& spec : TAB_SPECS) {
    if (tab == spec.tab) return &spec;
  }
  return nullptr;
}

TabTable render_tab_table(const TabSpec& spec, const QueryParams& query, const std::string& payment_filter) {
  ListQuery list = parse_list_query(query, spec.supplier_filter, payment_filter);
  ListPage page = select_list_page(spec.subject, list, window_start_date(core::system_clock().now()));
  // Looks up only this page's numbers, at most 50 with the default page size, however long the
  // list is.
  db::InvoicesBatch batch = db::get_stored_invoices_batch(page_numbers(page.rows));

  TabTable out;
  out.html = render_list_table(spec, list, query, page.rows, batch);
  if (spec.supplier_filter) {
    auto dostawcy = db::get_all_dostawcy();
    for (const auto& d : dostawcy) out.dostawcy[d.nip] = d.nazwa;
    out.html += render_supplier_dropdown(dostawcy, db::get_selected_suppliers());
  }
  out.total_count = page.total_count;
  // The values after parsing, not as sent: page=0 comes back as 1 and per_page=0 as 50.
  out.page = list.page;
  out.per_page = list.per_page;
  out.all_count = page.all_count;
  out.show_all = list.show_all;
  return out;
}

TabTable render_faktury_sprzedazowe(const QueryParams& query, const std::string& payment_filter) {
  return render_tab_table(TAB_SPECS[0], query, payment_filter);
}
TabTable render_faktury_zakupowe(const QueryParams& query, const std::string& payment_filter) {
  return render_tab_table(TAB_SPECS[1], query, payment_filter);
}
TabTable render_faktury_inne(const QueryParams& query, const std::string& payment_filter) {
  return render_tab_table(TAB_SPECS[2], query, payment_filter);
}
TabTable render_faktury_upowazlnione(const QueryParams& query, const std::string& payment_filter) {
  return render_tab_table(TAB_SPECS[3], query, payment_filter);
}

}  // namespace web::tables
