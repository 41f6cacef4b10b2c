// The line-item table, with the before/after groups of a correction.
#include <cmath>

#include "pdf/invoice_sections.h"
#include "pdf/markup.h"

namespace pdf::invoice_sections {
namespace {

using namespace invoice_look;

const std::vector<Column>& line_columns() {
  static const std::vector<Column> COLUMNS = {
      {0.9, "Lp", Align::centre},        {6.6, "Nazwa towaru / uslugi", Align::left},
      {1.2, "Ilosc", Align::centre},     {1.1, "J.m.", Align::centre},
      {1.8, "Cena netto", Align::right}, {1.8, "Netto", Align::right},
      {1.2, "VAT %", Align::right},      {1.7, "VAT", Align::right},
  };
  return COLUMNS;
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

std::vector<std::string> line_values(const invoice::LineRecord& l) {
  double net = number_or_zero(l.wartosc_netto);
  double rate = number_or_zero(l.stawka_vat);
  double quantity = number_or_zero(l.ilosc);
  double vat = trim(l.kwota_vat).empty() ? net * rate / 100 : number_or_zero(l.kwota_vat);
  double price = std::fabs(quantity) > 1e-12 ? net / quantity : number_or_zero(l.cena_jedn);
  std::string ilosc = trim(l.ilosc), jednostka = trim(l.jednostka);
  return {l.lp > 0 ? std::to_string(l.lp) : "-",
          name_cell(l),
          ilosc.empty() ? "0" : markup::escape(ilosc),
          jednostka.empty() ? "szt." : markup::escape(jednostka),
          two_decimals(price),
          amount_text(l.wartosc_netto),
          amount_text(l.stawka_vat),
          two_decimals(vat)};
}

Row group_row(std::string_view title) {
  Row r{{cell(markup::escape(title), styles().group_header, 8)}, colour_hex("#334E68"), Padding{4, 4, 2, 2}};
  return r;
}

}  // namespace

void add_line_items(const InvoiceContext& c, Blocks& out) {
  add_section(out, "Pozycje faktury", cm(0.35));
  const ParagraphStyle& body = styles().small;
  ParagraphStyle head = on_dark(body);
  TableStyle look = table_look(0.6, "#94A3B8", 0.35, "#CBD5E1", padding(4, 4), true);
  const auto& lines = c.inv.pozycje;
  auto rows_of = [&](bool before) {
    std::vector<std::vector<std::string>> rows;
    for (const invoice::LineRecord& l : lines)
      if (!c.inv.ma_stan_przed || l.stan_przed == before) rows.push_back(line_values(l));
    return rows;
  };
  if (!c.inv.ma_stan_przed) {
    out.push_back(data_table(line_columns(), rows_of(false), head, colour_hex("#1F3B57"), body, look));
    return;
  }
  // A correction lists the lines before it, then those after it, each group under its own row.
  Table t = data_table(line_columns(), {}, head, colour_hex("#1F3B57"), body, look);
  for (auto [before, title] : {std::pair{true, "---  STAN PRZED KOREKTĄ  ---"}, {false, "---  STAN PO KOREKCIE  ---"}}) {
    auto rows = rows_of(before);
    if (rows.empty()) continue;
    t.rows.push_back(group_row(title));
    Table part = data_table(line_columns(), rows, head, std::nullopt, body, look);  // its rows, not its header
    t.rows.insert(t.rows.end(), std::make_move_iterator(part.rows.begin() + 1), std::make_move_iterator(part.rows.end()));
  }
  out.push_back(std::move(t));
}

}  // namespace pdf::invoice_sections
