// Additional description, registers, the invoice's own footer texts and the technical line.
#include "pdf/invoice_sections.h"
#include "pdf/markup.h"

namespace pdf::invoice_sections {

using namespace invoice_look;

void add_additional_description(const InvoiceContext& c, Blocks& out) {
  if (c.inv.dodatkowy_opis_items.empty()) return;
  add_section(out, "Dodatkowy opis");
  std::vector<std::vector<std::string>> rows;
  // One row for each item in the order given. Repeated keys are not merged, so none of their
  // values is lost.
  for (const invoice::DodatkowyOpis& d : c.inv.dodatkowy_opis_items) rows.push_back({wrapped(d.klucz), wrapped(d.wartosc)});
  // The two columns add up to 16.3 cm, so widening one means narrowing the other.
  out.push_back(data_table({{6.0, "Klucz"}, {10.3, "Wartosc"}}, rows, styles().small_bold, colour_hex("#E5E7EB"),
                           styles().small, table_look(0.5, "#D1D5DB", 0.3, "#E5E7EB", padding(6, 3), true)));
}

void add_registers(const InvoiceContext& c, Blocks& out) {
  if (c.inv.rejestry.empty()) return;
  add_section(out, "Dane rejestrowe");
  // Each register gets one paragraph. The parts are joined as plain text and escaped once at the
  // end, so the pieces must not be escaped beforehand.
  for (const invoice::Rejestr& r : c.inv.rejestry)
    out.push_back(Paragraph{markup::escape(join_present({r.pelna_nazwa, labelled("KRS: ", r.krs),
                                                          labelled("REGON: ", r.regon),
                                                          labelled("BDO: ", r.bdo)},
                                                         " | ")),
                            styles().small});
}

void add_footer_texts(const InvoiceContext& c, Blocks& out) {
  if (c.inv.stopka_informacje.empty()) return;
  // These texts get a gap instead of a section heading; returning early above keeps the gap out
  // when there are no texts.
  out.push_back(Spacer{cm(0.2)});
  for (const std::string& text : c.inv.stopka_informacje) out.push_back(Paragraph{wrapped(text), styles().small});
}

void add_technical_line(const InvoiceContext& c, Blocks& out) {
  // The line is put together before anything is written, because whether to print it depends on
  // both parts. If one is missing the other still prints, and the spacer is added just when the
  // line has content.
  std::string line = join_present({labelled("Data wytworzenia: ", c.inv.data_wytworzenia_fa),
                                   labelled("System: ", c.inv.system_info)},
                                  " | ");
  if (line.empty()) return;
  out.push_back(Spacer{cm(0.15)});
  out.push_back(Paragraph{markup::escape(line), with_colour(with_size(styles().small, 6, 12), colour_hex("#9CA3AF"))});
}

}  // namespace pdf::invoice_sections
