/*
 * Builds the invoice table as one HTML string, the header from a fixed column table and the body
 * from metadata rows matched by KSeF number to a batch of stored documents. Each row decrypts its
 * metadata and then its document, and whether that document has any text decides which helper
 * fills the middle cells. Both helpers give four cells, so every row keeps the header's eight
 * columns. Rows only read the shared input and return their own text, which lets several threads
 * build them before they are joined in order.
 */
#include "web/tables/list_html.h"

#include <variant>

#include "core/money_text.h"
#include "core/parallel_for.h"
#include "db/db_crypto.h"
#include "db/meta_fields.h"
#include "invoice/display_html.h"
#include "invoice/number_text.h"
#include "invoice/selected_fields.h"
#include "web/query_links.h"

namespace web::tables {
namespace {

using invoice::html_escape;

// One header cell. A sortable column becomes a link and carries its order for screen readers; the
// others are plain text.
struct Column {
  const char* header;  // nullptr: the counterparty column, named by the tab
  int width;
  bool sortable;
};

// The position in this array is the sort_col sent in the links, so the order is part of the
// address format: "Data" at 1 and "Termin płatności" at 5 must stay equal to SORT_BY_DATE and
// SORT_BY_DUE_DATE in the list query. body_row writes its cells in the same order.
const Column COLUMNS[8] = {
    {"Nr KSeF", 10, false},  {"Data", 110, true},        {nullptr, 110, false},
    {"Nazwa towaru/usługi", 200, false}, {"Wartość", 140, false}, {"Termin płatności", 110, true},
    {"Płatność", 100, false}, {"Pokaż", 70, false},
};
// Must be the position of the nullptr header. header_row handles this column before it reads
// `header`, and appending a null pointer to a string would be undefined behaviour.
constexpr int COUNTERPARTY_COLUMN = 2;

constexpr int VALUE_COLUMN = 4;

// A column the list is not sorted by shows the two-way arrow. The conditions mirror aria_sort, so
// the visible mark and the spoken order agree; change both together.
const char* sort_mark(int index, const ListQuery& q) {
  if (q.sort_col != index) return " ⇅";
  return q.sort_dir == "asc" ? " ▲" : " ▼";
}

// What a screen reader says of the column's order.
const char* aria_sort(int index, const ListQuery& q) {
  if (q.sort_col != index) return "none";
  return q.sort_dir == "asc" ? "ascending" : "descending";
}

// The same list sorted by the column: descending first, ascending on a second click.
std::string sort_href(const TabSpec& spec, int index, const ListQuery& q, const QueryParams& params) {
  // Only the column already sorted descending flips. With column 1 shown descending, its own link
  // asks for asc while the link of column 5 asks for desc; once column 1 is ascending, its link
  // asks for desc again.
  const bool flip = q.sort_col == index && q.sort_dir == "desc";
  return link_with("/", params, {{"tab", spec.tab}, {"sort_col", std::to_string(index)}, {"sort_dir", flip ? "asc" : "desc"}});
}

std::string header_row(const TabSpec& spec, const ListQuery& q, const QueryParams& params) {
  std::string out = "<thead><tr>";
  for (int i = 0; i < 8; ++i) {
    const Column& c = COLUMNS[i];
    std::string width = " style=\"width:" + std::to_string(c.width) + "px\"";
    if (i == COUNTERPARTY_COLUMN) {
      out += "<th" + width + ">" + std::string(spec.counterparty_label) + "</th>";
      continue;
    }
    out += "<th data-col=\"" + std::to_string(i) + "\"";
    if (c.sortable) out += std::string(" class=\"sortable\" aria-sort=\"") + aria_sort(i, q) + "\"";
    else if (i == VALUE_COLUMN) out += " class=\"text-end\"";
    out += width + ">";
    // A link: reachable with Tab and followed with Enter, and it keeps the filters.
    if (c.sortable)
      out += "<a class=\"sort-link\" href=\"" + html_escape(sort_href(spec, i, q, params)) + "\">" + c.header +
             "<span class=\"sort-mark\">" + sort_mark(i, q) + "</span></a>";
    else
      out += c.header;
    out += "</th>";
  }
  return out + "</tr></thead>";
}

std::string or_dash(std::string text) { return text.empty() ? "-" : text; }

// Keeps the part before the "T" of a timestamp: "2024-05-01T10:15:00" gives "2024-05-01". A text
// without a "T" passes whole, and so does the dash that stands for a missing date.
std::string storage_date(const nlohmann::json& meta) {
  std::string date = or_dash(db::meta_field(meta, "permanentStorageDate"));
  size_t t = date.find('T');
  return t == std::string::npos ? date : date.substr(0, t);
}

// The number goes into the attribute as given, so the caller must escape it first. Only status 1
// shows as paid; any other value gets the "Do zapłaty" button but keeps its own number in
// data-status.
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
  // The parser returns either a message or the fields. A message takes the counterparty's cell and
  // dashes fill the other three, so the buttons after them stay under their headers.
  if (const auto* error = std::get_if<std::string>(&fields)) return td(*error) + td("-") + td("-") + td("-");
  const auto& f = std::get<invoice::SelectedFields>(fields);
  return td(spec.counterparty_is_buyer ? f.nabywca : f.sprzedawca) + td(f.nazwa_towaru) + td(f.wartosc, "amount-lines") +
         td(f.termin_platnosci, "date-cell");
}

// The metadata's amount the Polish way in its currency; a value that is no number as it stands.
std::string meta_amount(const nlohmann::json& meta) {
  // An amount that does not parse is shown as stored rather than dropped, and an empty one that
  // does not parse becomes a dash.
  const std::string value = db::meta_value(meta);
  if (const auto amount = invoice::parse_decimal(value)) return html_escape(core::polish_money(*amount, db::meta_field(meta, "currency")));
  return html_escape(or_dash(value));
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
         td(meta_amount(meta), "no-xml-cell amount-cell") +
         td(html_escape(or_dash(db::meta_field(meta, "paymentDueDate"))), "no-xml-cell date-cell");
}

// Makes one complete row. The batch is searched with the raw KSeF number, as its keys are, while
// the buttons get the escaped one. An invoice missing from the payment marks counts as status 0,
// to be paid.
std::string body_row(const TabSpec& spec, const MetaRow& row, const db::InvoicesBatch& batch) {
  const nlohmann::json meta = read_meta(row.stored_meta);
  auto xml_it = batch.xml.find(row.ksef_number);
  // An absent document and one that decrypts to empty text are treated alike: the row is marked as
  // lacking XML and filled from the metadata.
  const std::string xml = xml_it == batch.xml.end() ? "" : db::decrypt_value(xml_it->second);
  bool has_xml = !xml.empty();
  auto status_it = batch.payment_status.find(row.ksef_number);
  int status = status_it == batch.payment_status.end() ? 0 : status_it->second;
  std::string ksef = html_escape(row.ksef_number);

  std::string out = has_xml ? "<tr>" : "<tr class=\"row-no-xml\">";
  out += td(invoice::ksef_number_html(row.ksef_number), "ksef-number") + td(html_escape(storage_date(meta)), "date-cell");
  out += has_xml ? xml_cells(spec, xml) : meta_cells(spec, meta);
  out += td(payment_button(ksef, status)) + td(open_button(spec, ksef));
  return out + "</tr>";
}

}  // namespace

std::string render_list_table(const TabSpec& spec, const ListQuery& query, const QueryParams& params,
                              const std::vector<MetaRow>& rows, const db::InvoicesBatch& batch) {
  std::string out = "<div class=\"table-responsive invoice-table-wrap\"><table id=\"" + std::string(spec.table_id) +
                    "\" class=\"table table-hover align-middle invoice-table\" data-tab=\"" + spec.tab +
                    "\" data-sort-col=\"" + std::to_string(query.sort_col) + "\" data-sort-dir=\"" +
                    html_escape(query.sort_dir) + "\">";
  out += header_row(spec, query, params);
  out += "<tbody>";
  // Each row decrypts its metadata and document and parses the document: the rows are made on a
  // few threads, in one pass.
  std::vector<std::string> body(rows.size());
  // `body` already has its full size and each call writes only its own element, so the threads
  // need no lock and may finish in any order; the loop below joins the rows in list order.
  // Whatever body_row calls must be able to run on several threads at once.
  core::parallel_for(rows.size(), [&](size_t i) { body[i] = body_row(spec, rows[i], batch); }, core::PARALLEL_DOCUMENT_CHUNK);
  for (const std::string& row : body) out += row;
  return out + "</tbody></table></div>";
}

}  // namespace web::tables
