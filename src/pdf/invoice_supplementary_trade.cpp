// Transaction conditions, the order, the advance invoices settled and the partial advances.
#include "pdf/invoice_sections.h"
#include "pdf/markup.h"

namespace pdf::invoice_sections {
namespace {

using namespace invoice_look;

// A number "ZAM/1" dated "2024-03-01" gives "ZAM/1 z dnia 2024-03-01". A missing number becomes
// "-" and keeps its date, and a missing date leaves the number alone.
void add_references(InfoRows& rows, const std::string& label, const std::vector<invoice::NrData>& items) {
  for (const invoice::NrData& item : items)
    rows.emplace_back(label, (item.nr.empty() ? "-" : item.nr) + (item.data.empty() ? "" : " z dnia " + item.data));
}

// Prepares one data_table cell: the value is escaped here, so the row builders below pass raw
// fields and get "-" for empty ones.
std::string escaped_or_dash(const std::string& value) { return value.empty() ? "-" : markup::escape(value); }

}  // namespace

void add_transaction_conditions(const InvoiceContext& c, Blocks& out) {
  if (!c.inv.warunki_transakcji) return;
  const invoice::ConditionsRecord& w = *c.inv.warunki_transakcji;
  InfoRows rows;
  if (!w.opis.empty()) rows.emplace_back("Opis", w.opis);
  if (!w.warunki_dostawy.empty()) rows.emplace_back("Warunki dostawy", w.warunki_dostawy);
  if (!w.nr_partii.empty()) rows.emplace_back("Nr partii towaru", join(w.nr_partii, ", "));
  // The transport entries are already label and value pairs, so they are copied in as they stand,
  // between the batch numbers and the references.
  rows.insert(rows.end(), w.transport.begin(), w.transport.end());
  add_references(rows, "Zamowienie", w.zamowienia);
  add_references(rows, "Umowa", w.umowy);
  if (w.posrednik == "1") rows.emplace_back("Posrednik", "Tak");
  add_section(out, "Warunki transakcji");
  // The heading above does not depend on the rows: conditions that are present but empty print the
  // heading without a table.
  if (!rows.empty()) out.push_back(info_table(rows));
}

void add_order(const InvoiceContext& c, Blocks& out) {
  if (!c.inv.zamowienie) return;
  const invoice::OrderRecord& z = *c.inv.zamowienie;
  const Styles& s = styles();
  add_section(out, "Zamowienie");
  // The order's value is written before the check for lines, so an order with a value and no lines
  // still shows it.
  if (!z.wartosc.empty()) {
    out.push_back(Paragraph{markup::bold("Wartosc zamowienia:") + " " + amount_text(z.wartosc) + " " +
                                markup::escape(c.currency),
                            s.small});
    out.push_back(Spacer{cm(0.1)});
  }
  if (z.wiersze.empty()) return;
  std::vector<std::vector<std::string>> rows;
  // The eight cells must stay in the order of the columns declared below. Quantities and prices
  // are printed as they were read, unlike the order's total, which goes through amount_text.
  for (const invoice::ZamowienieWiersz& w : z.wiersze)
    rows.push_back({escaped_or_dash(w.nr), escaped_or_dash(w.nazwa), escaped_or_dash(w.ilosc),
                    escaped_or_dash(w.jednostka), escaped_or_dash(w.cena_netto), escaped_or_dash(w.netto),
                    escaped_or_dash(w.vat_kwota), escaped_or_dash(w.stawka_vat)});
  ParagraphStyle body = with_size(s.small, 7, 9);
  Table t = data_table({{0.8, "Nr", Align::left, Fit::one_line},
                        {5.5, "Nazwa", Align::left, Fit::words},
                        {1.2, "Ilosc", Align::right, Fit::one_line},
                        {1.0, "J.m.", Align::right, Fit::words},
                        {1.8, "Cena netto", Align::right, Fit::one_line},
                        {1.8, "Netto", Align::right, Fit::one_line},
                        {1.6, "VAT", Align::right, Fit::one_line},
                        {1.6, "Stawka", Align::right, Fit::one_line}},
                       rows, on_dark(body), colour_hex("#475569"), body,
                       table_look(0.5, "#94A3B8", 0.3, "#CBD5E1", padding(3, 3)));
  // Index 1 is the "Nazwa" column, counted from zero; its preferred width is 5.5 cm and 3.5 cm is
  // the lower bound. Inserting a column before it means changing this index and the cells[1] in
  // the loop below.
  t.flexible_column = 1;
  t.flexible_min_width = cm(3.5);
  // The name is a paragraph of the small style; the other columns keep the table's 7 pt.
  for (size_t i = 1; i < t.rows.size(); ++i) std::get<Paragraph>(t.rows[i].cells[1].content[0]).style = s.small;
  out.push_back(std::move(t));
}

void add_advance_invoices(const InvoiceContext& c, Blocks& out) {
  if (c.inv.faktury_zaliczkowe.empty()) return;
  InfoRows rows;
  // An entry with both numbers gives two rows and an entry with neither gives none, so the number
  // of rows can differ from the number of invoices.
  for (const invoice::FakturaZaliczkowa& f : c.inv.faktury_zaliczkowe) {
    if (!f.nr_ksef.empty()) rows.emplace_back("Nr KSeF faktury zaliczkowej", f.nr_ksef);
    if (!f.nr_faktury.empty()) rows.emplace_back("Nr faktury zaliczkowej (poza KSeF)", f.nr_faktury);
  }
  add_section(out, "Rozliczane faktury zaliczkowe");
  // Sets its own widths, 16.3 cm together, instead of the ones info_table uses by default.
  if (!rows.empty()) out.push_back(info_table(rows, widths_cm({5.4, 10.9})));
}

void add_partial_advances(const InvoiceContext& c, Blocks& out) {
  if (c.inv.zaliczki_czesciowe.empty()) return;
  add_section(out, "Zaliczki czesciowe");
  std::vector<std::vector<std::string>> rows;
  // The date and the rate fall back to "-" when empty, while the amount is formatted by
  // amount_text. The three values match the three columns below by position.
  for (const invoice::ZaliczkaCzesciowa& z : c.inv.zaliczki_czesciowe)
    rows.push_back({escaped_or_dash(z.data), amount_text(z.kwota), escaped_or_dash(z.kurs)});
  const ParagraphStyle& body = styles().small;
  out.push_back(data_table({{5.4, "Data zaliczki (P_6Z)"},
                            {5.5, "Kwota brutto (P_15Z, " + c.currency + ")", Align::right, Fit::one_line},
                            {5.4, "Kurs waluty", Align::right}},
                           rows, on_dark(body), colour_hex("#475569"), body,
                           table_look(0.5, "#94A3B8", 0.35, "#CBD5E1", padding(6, 4), true)));
}

}  // namespace pdf::invoice_sections
