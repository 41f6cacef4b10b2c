/*
 * Appends one table row per invoice to a single output string, reading the row's texts as views
 * into the JSON. A missing or non-text value leaves its place empty, so every row keeps its seven
 * cells. The statement number decides which classifications are offered.
 */
#include "web/statement_rows_html.h"

#include <string_view>

#include "web/page_rows.h"

namespace web {

namespace {

// A row's text, empty when the row has none (as a missing key renders).
std::string_view text(const nlohmann::json& row, const char* key) {
  // The view points into `row`, so it holds only while the JSON is alive and unchanged. A row that
  // is no object finds no key and gives empty text.
  const auto it = row.find(key);
  return it != row.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>()) : std::string_view();
}

}  // namespace

std::string statement_rows_html(int nr, const nlohmann::json& rows) {
  std::string out;
  // An estimate that spares regrowth: 1,000 rows reserve 900,000 bytes, and longer rows still fit
  // because the string can grow.
  out.reserve(rows.size() * 900);
  for (const nlohmann::json& row : rows) {
    const std::string_view ksef = text(row, "ksef_number");
    out += "  <tr data-ksef=\"";
    append_escaped(out, ksef);
    out += "\">\n    <td><select class=\"form-select form-select-sm classification\">\n      ";
    if (nr == 1) out += "<option value=\"towar\">Towar</option><option value=\"koszty\">Koszty</option>";
    out += "<option value=\"odrzuc\">Do odrzucenia</option><option value=\"\">Pomiń</option></select></td>\n"
           "    <td class=\"small ksef-number\">";
    append_escaped(out, ksef);
    out += "</td><td>";
    append_escaped(out, text(row, "nr_faktury"));
    out += "</td><td class=\"date-cell\">";
    append_escaped(out, text(row, "data_fv"));
    out += "</td>\n    <td>";
    append_escaped(out, text(row, "sprzedawca"));
    append_escaped(out, text(row, "sprzedawca_nazwa"));
    // A section over a text is shown for every text, the empty one too.
    if (const auto nip = row.find("sprzedawca_nip"); nip != row.end() && nip->is_string()) {
      out += "<br>NIP: ";
      append_escaped(out, nip->get_ref<const std::string&>());
    }
    out += "</td>\n    <td>";
    append_escaped(out, text(row, "towar_usluga"));
    if (const auto items = row.find("pozycje"); items != row.end() && items->is_array())
      for (const nlohmann::json& item : *items) {
        // An item that is no text still gets its empty div, so there are as many lines as list
        // items.
        out += "<div>";
        if (item.is_string()) append_escaped(out, item.get_ref<const std::string&>());
        out += "</div>";
      }
    out += "</td>\n    <td class=\"small amount-lines\">";
    if (nr == 2) out += text(row, "wartosc");
    else append_escaped(out, text(row, "wartosc"));
    out += "</td>\n  </tr>\n";
  }
  return out;
}

}  // namespace web
