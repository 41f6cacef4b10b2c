#include "web/tables/list_html.h"

#include <variant>

#include "db/meta_fields.h"
#include "invoice/selected_fields.h"

namespace web::tables {
namespace {

using invoice::html_escape;

struct Column {
  const char* header;  // nullptr: the counterparty column, named by the tab
  int width;
  bool sortable;
};

const Column COLUMNS[8] = {
    {"Nr KSeF", 10, false},  {"Data", 110, true},        {nullptr, 110, false},
    {"Nazwa towaru/usługi", 200, false}, {"Wartość", 140, false}, {"Termin płatności", 110, true},
    {"Płatność", 100, false}, {"Pokaż", 70, false},
};
constexpr int COUNTERPARTY_COLUMN = 2;

const char* sort_mark(int index, const ListQuery& q) {
  if (q.sort_col != index) return " ⇅";
  return q.sort_dir == "asc" ? " ▲" : " ▼";
}

std::string header_row(const TabSpec& spec, const ListQuery& q) {
  std::string out = "<thead><tr>";
  for (int i = 0; i < 8; ++i) {
    const Column& c = COLUMNS[i];
    std::string width = " style=\"width:" + std::to_string(c.width) + "px\"";
    if (i == COUNTERPARTY_COLUMN) {
      out += "<th" + width + ">" + std::string(spec.counterparty_label) + "</th>";
      continue;
    }
    out += "<th data-col=\"" + std::to_string(i) + "\"";
    if (c.sortable) out += " class=\"sortable\"";
    out += width + ">" + c.header;
    if (c.sortable) out += std::string("<span class=\"sort-mark\">") + sort_mark(i, q) + "</span>";
    out += "</th>";
  }
  return out + "</tr></thead>";
}

std::string or_dash(std::string text) { return text.empty() ? "-" : text; }

std::string storage_date(const nlohmann::json& meta) {
  std::string date = or_dash(db::meta_field(meta, "permanentStorageDate"));
  size_t t = date.find('T');
  return t == std::string::npos ? date : date.substr(0, t);
}

std::string payment_button(const std::string& ksef_escaped, int status) {
  std::string head = "<button type=\"button\" class=\"payment-toggle ";
  std::string attrs = "\" data-ksef=\"" + ksef_escaped + "\" data-status=\"" + std::to_string(status) + "\">";
  if (status == 1) return head + "payment-paid" + attrs + "<i class=\"fas fa-check-circle\"></i> Opłacona</button>";
  return head + "payment-unpaid" + attrs + "Do zapłaty</button>";
}

std::string open_button(const TabSpec& spec, const std::string& ksef_escaped) {
  return "<button type=\"button\" class=\"btn-modern btn-primary-modern btn-sm pokaz-btn\" data-ksef=\"" +
         ksef_escaped + "\" data-source-tab=\"" + spec.tab + "\" data-counterparty-label=\"" +
         spec.counterparty_label + "\">Pokaż</button>";
}

std::string td(const std::string& inner, const char* cls = nullptr) {
  return cls ? "<td class=\"" + std::string(cls) + "\">" + inner + "</td>" : "<td>" + inner + "</td>";
}

// The four middle cells of a row whose XML is stored.
std::string xml_cells(const TabSpec& spec, const std::string& xml) {
  auto fields = invoice::xml_to_selected_fields_table(xml);
  if (const auto* error = std::get_if<std::string>(&fields)) return td(*error) + td("-") + td("-") + td("-");
  const auto& f = std::get<invoice::SelectedFields>(fields);
  return td(spec.counterparty_is_buyer ? f.nabywca : f.sprzedawca) + td(f.nazwa_towaru) + td(f.wartosc) +
         td(f.termin_platnosci);
}

// The same cells from the metadata alone, marked as lacking the XML.
std::string meta_cells(const TabSpec& spec, const nlohmann::json& meta) {
  std::string name, nip;
  if (spec.counterparty_is_buyer) {
    name = db::meta_buyer_name(meta);
    nip = db::meta_buyer_nip(meta);
  } else {
    name = db::meta_seller_name(meta);
    nip = db::meta_seller_nip(meta);
  }
  std::string party = html_escape(or_dash(name));
  if (!nip.empty()) party += " (" + html_escape(nip) + ")";
  party += " <b class=\"no-xml-label\">Brak danych XML</b>";
  const char* red = "no-xml-cell";
  return td(party, red) + td(html_escape(or_dash(db::meta_field(meta, "itemName"))), red) +
         td(html_escape(or_dash(db::meta_value(meta))), red) +
         td(html_escape(or_dash(db::meta_field(meta, "paymentDueDate"))), red);
}

std::string body_row(const TabSpec& spec, const MetaRow& row, const db::InvoicesBatch& batch) {
  auto xml_it = batch.xml.find(row.ksef_number);
  bool has_xml = xml_it != batch.xml.end() && !xml_it->second.empty();
  auto status_it = batch.payment_status.find(row.ksef_number);
  int status = status_it == batch.payment_status.end() ? 0 : status_it->second;
  std::string ksef = html_escape(row.ksef_number);

  std::string out = has_xml ? "<tr>" : "<tr class=\"row-no-xml\">";
  out += td(ksef, "ksef-number") + td(html_escape(storage_date(row.meta)), "text-nowrap");
  out += has_xml ? xml_cells(spec, xml_it->second) : meta_cells(spec, row.meta);
  out += td(payment_button(ksef, status)) + td(open_button(spec, ksef));
  return out + "</tr>";
}

}  // namespace

std::string render_list_table(const TabSpec& spec, const ListQuery& query, const std::vector<MetaRow>& rows,
                              const db::InvoicesBatch& batch) {
  std::string out = "<div class=\"table-responsive invoice-table-wrap\"><table id=\"" + std::string(spec.table_id) +
                    "\" class=\"table table-hover align-middle invoice-table\" data-tab=\"" + spec.tab +
                    "\" data-sort-col=\"" + std::to_string(query.sort_col) + "\" data-sort-dir=\"" +
                    html_escape(query.sort_dir) + "\">";
  out += header_row(spec, query);
  out += "<tbody>";
  for (const auto& row : rows) out += body_row(spec, row, batch);
  return out + "</tbody></table></div>";
}

}  // namespace web::tables
