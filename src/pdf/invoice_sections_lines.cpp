// The line-item table, with the before/after groups of a correction.
#include <cmath>

#include "invoice/number_text.h"
#include "pdf/invoice_sections.h"
#include "pdf/markup.h"

namespace pdf::invoice_sections {
namespace {

using namespace invoice_look;

// A gross invoice states its unit prices gross (P_9B): the price column says so.
// Numbers never break (a VAT of 123456.48 is not "123456.4" over "8") and texts break only
// between words; the name column gives the others the room they need.
std::vector<Column> line_columns(bool gross_prices) {
  return {
      {0.9, "Lp", Align::centre, Fit::one_line},
      {6.6, "Nazwa towaru / uslugi", Align::left, Fit::words},
      {1.2, "Ilosc", Align::centre, Fit::one_line},
      {1.1, "J.m.", Align::centre, Fit::words},
      {1.8, gross_prices ? "Cena brutto" : "Cena netto", Align::right, Fit::one_line},
      {1.8, "Netto", Align::right, Fit::one_line},
      {1.2, "VAT %", Align::right, Fit::one_line},
      {1.7, "VAT", Align::right, Fit::one_line},
  };
}

constexpr size_t NAME_COLUMN = 1;
constexpr double NAME_MIN_CM = 3.5;

Table line_table(const std::vector<Column>& columns, const std::vector<std::vector<std::string>>& rows,
                 std::optional<Colour> header_background) {
  const ParagraphStyle& body = styles().small;
  Table t = data_table(columns, rows, on_dark(body), header_background, body,
                       table_look(0.6, "#94A3B8", 0.35, "#CBD5E1", padding(4, 4), true));
  t.flexible_column = NAME_COLUMN;
  t.flexible_min_width = cm(NAME_MIN_CM);
  return t;
}

bool states_gross_prices(const std::vector<invoice::LineRecord>& lines) {
  bool gross = false;
  for (const invoice::LineRecord& l : lines) {
    if (invoice::is_number(l.p9a)) return false;
    gross = gross || invoice::is_number(l.p9b);
  }
  return gross;
}

std::string name_cell(const invoice::LineRecord& l) {
  std::string name = l.nazwa.empty() ? "-" : markup::escape(l.nazwa);
  std::string details = join_present(
      {labelled("Indeks: ", l.indeks), labelled("PKWiU: ", l.pkwiu),
       labelled("GTIN: ", l.gtin), labelled("CN: ", l.cn),
       labelled("PKOB: ", l.pkob), labelled("GTU: ", l.gtu),
       labelled("Proc: ", l.procedura), labelled("Rabat: ", l.rabat),
       labelled("Akcyza: ", l.kwota_akcyzy),
       labelled("Dostawa: ", l.data_dostawy),
       labelled("Kurs: ", l.kurs_waluty), l.p12_zal_15 == "1" ? "Zal.15" : "",
       labelled("OSS(P_12_XII): ", l.p12_xii), labelled("UU_ID: ", l.uu_id)},
      " | ");
  if (details.empty()) return name;
  return name + std::string(markup::BREAK) + markup::span(markup::escape(details), 6, colour_hex("#6B7280"));
}

// A unit price as the invoice states it: two decimals, or more when it carries them (5.1234).
std::string stated_price(std::string_view text) {
  const std::optional<core::Decimal> price = invoice::parse_decimal(text);
  if (!price) return "";
  std::string out = price->scale() <= 2 ? price->to_fixed(2) : price->to_string();
  while (out.size() > out.find('.') + 3 && out.back() == '0') out.pop_back();
  return out;
}

}  // namespace

std::vector<std::string> line_item_cells(const invoice::LineRecord& l) {
  const std::string rate = trim(l.p12);
  const bool numeric_rate = invoice::is_number(rate);
  // The net value is the invoice's own, or derived from the gross value and a stated rate; a
  // gross value alone (a margin invoice) has no net to show.
  const bool net_known = l.netto_stated || (!l.wartosc_brutto.empty() && !rate.empty());
  const bool vat_known = l.vat_stated || (net_known && numeric_rate);
  const double net = number_or_zero(l.wartosc_netto);
  const double quantity = number_or_zero(l.ilosc);
  std::string price = stated_price(l.p9a);
  if (price.empty()) price = stated_price(l.p9b);
  if (price.empty() && net_known && std::fabs(quantity) > 1e-12) price = two_decimals(net / quantity);
  std::string ilosc = trim(l.ilosc), jednostka = trim(l.jednostka);
  return {l.lp > 0 ? std::to_string(l.lp) : "-",
          name_cell(l),
          ilosc.empty() ? "0" : markup::escape(ilosc),
          jednostka.empty() ? "szt." : markup::escape(jednostka),
          price,
          net_known ? amount_text(l.wartosc_netto) : "",
          markup::escape(rate),
          vat_known ? amount_text(l.kwota_vat) : ""};
}

namespace {

Row group_row(std::string_view title) {
  Row r{{cell(markup::escape(title), styles().group_header, 8)}, colour_hex("#334E68"), Padding{4, 4, 2, 2}, true};
  return r;
}

}  // namespace

void add_line_items(const InvoiceContext& c, Blocks& out) {
  add_section(out, "Pozycje faktury", cm(0.35));
  const auto& lines = c.inv.pozycje;
  const std::vector<Column> columns = line_columns(states_gross_prices(lines));
  const Colour header = colour_hex("#1F3B57");
  auto rows_of = [&](bool before) {
    std::vector<std::vector<std::string>> rows;
    for (const invoice::LineRecord& l : lines)
      if (!c.inv.ma_stan_przed || l.stan_przed == before) rows.push_back(line_item_cells(l));
    return rows;
  };
  if (!c.inv.ma_stan_przed) {
    out.push_back(line_table(columns, rows_of(false), header));
    return;
  }
  // A correction lists the lines before it, then those after it, each group under its own row.
  Table t = line_table(columns, {}, header);
  for (auto [before, title] : {std::pair{true, "---  STAN PRZED KOREKTĄ  ---"}, {false, "---  STAN PO KOREKCIE  ---"}}) {
    auto rows = rows_of(before);
    if (rows.empty()) continue;
    t.rows.push_back(group_row(title));
    Table part = line_table(columns, rows, std::nullopt);  // its rows, not its header
    t.rows.insert(t.rows.end(), std::make_move_iterator(part.rows.begin() + 1), std::make_move_iterator(part.rows.end()));
  }
  out.push_back(std::move(t));
}

}  // namespace pdf::invoice_sections
