// The VAT breakdown by rate and the summary of totals.
#include "pdf/invoice_sections.h"
#include "pdf/markup.h"

namespace pdf::invoice_sections {
namespace {

using namespace invoice_look;

// Takes plain text and escapes both cells itself, so callers must not pass markup. The line height
// follows the font size: 10 gives 12 and 12 gives 14.4. Passing std::nullopt as the background
// leaves the row without a fill of its own.
Row summary_row(std::string_view label, std::string_view value, double size, std::optional<Colour> background) {
  ParagraphStyle s = with_align(with_size(styles().small_bold, size, size * 1.2), Align::right);
  s.colour = colour_hex("#111827");
  return row({cell(markup::escape(label), s), cell(markup::escape(value), s, 1, Fit::one_line)}, background);
}

}  // namespace

void add_vat_breakdown(const InvoiceContext& c, Blocks& out) {
  if (c.inv.vat_stawki.empty()) return;
  add_section(out, "Rozbicie VAT wg stawek", cm(0.25));
  std::vector<std::vector<std::string>> rows;
  for (const invoice::VatGroup& g : c.inv.vat_stawki) {
    rows.push_back({markup::escape(g.stawka), amount_text(g.netto), amount_text(g.vat)});
    // A deduction gets a second row with the first two cells empty, which places it under the VAT
    // amount it belongs to. A group with a deduction therefore takes two table rows.
    if (!g.vat_odliczenie.empty()) rows.push_back({"", "", "(odliczenie: " + amount_text(g.vat_odliczenie) + ")"});
  }
  const ParagraphStyle& body = styles().small;
  // The three widths add up to 16.3 cm; a change to one has to be balanced in the others to keep
  // the table's width.
  out.push_back(data_table({{5.4, "Stawka VAT"},
                            {5.4, "Netto (" + c.currency + ")", Align::right, Fit::one_line},
                            {5.5, "VAT (" + c.currency + ")", Align::right, Fit::one_line}},
                           rows, on_dark(body), colour_hex("#334155"), body,
                           table_look(0.5, "#94A3B8", 0.35, "#CBD5E1", padding(6, 4), true)));
}

void add_summary(const InvoiceContext& c, Blocks& out) {
  add_section(out, "Podsumowanie", cm(0.35));
  Table t;
  t.column_widths = widths_cm({10.6, 5.7});
  t.style = table_look(0.8, "#93C5FD", 0.4, "#BFDBFE", padding(7, 6));
  Colour light = colour_hex("#EFF6FF");
  const std::string currency = " " + c.currency;
  // The totals are printed as the invoice states them; nothing is added up from the lines here.
  t.rows.push_back(summary_row("Razem netto", amount_text(c.inv.sumy.netto) + currency, 10, light));
  t.rows.push_back(summary_row("Razem VAT", amount_text(c.inv.sumy.vat) + currency, 10, light));
  t.rows.push_back(summary_row("Razem brutto", amount_text(c.inv.sumy.brutto) + currency, 12, colour_hex("#DBEAFE")));
  // A rate given for the whole invoice wins. Otherwise the first line that has a rate supplies it
  // and the search stops: lines with "", "4.30" and "4.35" give one row with 4.30. With no rate
  // anywhere the row is left out.
  if (!c.inv.kurs_waluty_z.empty()) {
    t.rows.push_back(summary_row("Kurs waluty", c.inv.kurs_waluty_z, 10, std::nullopt));
  } else {
    for (const invoice::LineRecord& l : c.inv.pozycje) {
      if (l.kurs_waluty.empty()) continue;
      t.rows.push_back(summary_row("Kurs waluty (" + c.currency + ")", l.kurs_waluty, 10, std::nullopt));
      break;
    }
  }
  out.push_back(std::move(t));
}

}  // namespace pdf::invoice_sections
