// The seller and buyer side by side, the party block they share with third parties, and the
// third parties themselves.
#include "pdf/invoice_sections.h"
#include "pdf/markup.h"

namespace pdf::invoice_sections {
namespace {

using namespace invoice_look;

// White space around the value is ignored, so " 1 " counts as set. An empty string, "2" or "true"
// all read as not set.
bool flag(std::string_view value) { return trim(value) == "1"; }

// A third party read as a party: it has no REGON, KRS, BDO, prefix, JST or GV of its own.
invoice::PartyRecord as_party(const invoice::ThirdPartyRecord& p) {
  // Fields without a counterpart keep their defaults, so build_podmiot_block finds nothing to
  // print for them. The role and the share are not carried over either: add_third_parties prints
  // those two itself, around the block.
  invoice::PartyRecord r;
  r.nazwa = p.nazwa;
  r.nip = p.nip;
  r.kod_ue = p.kod_ue;
  r.nr_vat_ue = p.nr_vat_ue;
  r.nr_id = p.nr_id;
  r.brak_id = p.brak_id;
  r.nr_eori = p.nr_eori;
  r.adres_l1 = p.adres_l1;
  r.adres_l2 = p.adres_l2;
  r.kod_kraju = p.kod_kraju;
  r.gln = p.gln;
  r.adres_koresp_l1 = p.adres_koresp_l1;
  r.adres_koresp_l2 = p.adres_koresp_l2;
  r.adres_koresp_kod_kraju = p.adres_koresp_kod_kraju;
  r.id_nabywcy = p.id_nabywcy;
  r.nr_klienta = p.nr_klienta;
  r.kontakty = p.kontakty;
  return r;
}

}  // namespace

// Returns finished markup with the lines joined by markup::BREAK, so callers put it in a cell
// without escaping it again. The order of the calls below is the order on the page.
std::string build_podmiot_block(const invoice::PartyRecord& p) {
  std::vector<std::string> lines;
  auto line = [&](std::string_view prefix, const std::string& value) {
    // An empty value drops the whole line, so a prefix never stands alone. Prefix and value are
    // escaped together.
    if (!value.empty()) lines.push_back(markup::escape(std::string(prefix) + value));
  };
  // Escaping comes before bold, because escaping afterwards would also hit the markup that bold
  // adds.
  if (!p.nazwa.empty()) lines.push_back(markup::bold(markup::escape(p.nazwa)));
  line("NIP: ", p.nip);
  // With both parts, "DE" and "123456789" print as "VAT UE: DE123456789". Without the country code
  // the number gets the other prefix, and without a number neither branch prints a line.
  if (!p.kod_ue.empty() && !p.nr_vat_ue.empty())
    line("VAT UE: ", p.kod_ue + p.nr_vat_ue);
  else
    line("NrVatUE: ", p.nr_vat_ue);
  line("Nr ID: ", p.nr_id);
  line("REGON: ", p.regon);
  line("KRS: ", p.krs);
  line("BDO: ", p.bdo);
  line("EORI: ", p.nr_eori);
  line("Prefiks: ", p.prefiks_podatnika);
  line("", p.adres_l1);
  line("", p.adres_l2);
  line("", p.kod_kraju);
  line("GLN: ", p.gln);
  for (const invoice::Kontakt& k : p.kontakty)
    line("", join_present({labelled("Email: ", k.email), labelled("Tel: ", k.telefon)},
                          " | "));
  // The second correspondence line depends on the first one being filled in.
  if (!p.adres_koresp_l1.empty())
    line("Adres koresp.: ", p.adres_koresp_l1 + (labelled(", ", p.adres_koresp_l2)));
  line("ID nabywcy: ", p.id_nabywcy);
  line("Nr klienta: ", p.nr_klienta);
  if (flag(p.jst)) lines.push_back(markup::escape("Jednostka samorządu terytorialnego"));
  if (flag(p.gv)) lines.push_back(markup::escape("Członek grupy VAT"));
  if (flag(p.brak_id)) lines.push_back(markup::escape("Brak identyfikatora podatkowego"));
  // A party with no data still gives "-", so the result is never empty and its table cell is not
  // blank.
  return lines.empty() ? "-" : join(lines, markup::BREAK);
}

void add_parties(const InvoiceContext& c, Blocks& out) {
  const Styles& s = styles();
  add_section(out, "Kontrahenci", cm(0.35));
  Table t;
  // The two columns add up to 16.3 cm, the width of the third party tables below.
  t.column_widths = widths_cm({8.15, 8.15});
  t.style = table_look(0.6, "#CBD5E1", 0.4, "#E5E7EB", padding(7, 6));
  t.rows.push_back(row({cell("Sprzedawca", s.label), cell("Nabywca", s.label)}, colour_hex("#E2E8F0")));
  t.rows.push_back(row({cell(build_podmiot_block(c.inv.sprzedawca), s.value),
                        cell(build_podmiot_block(c.inv.nabywca), s.value)}));
  out.push_back(std::move(t));
}

void add_third_parties(const InvoiceContext& c, Blocks& out) {
  if (c.inv.podmioty3.empty()) return;
  const Styles& s = styles();
  add_section(out, "Podmioty trzecie", cm(0.25));
  for (const invoice::ThirdPartyRecord& p : c.inv.podmioty3) {
    Table t;
    t.column_widths = widths_cm({16.3});
    t.style = table_look(0.5, "#D1D5DB", 0.3, "#E5E7EB", padding(6, 4));
    std::string role = p.rola.empty() ? "Podmiot trzeci" : "Rola: " + p.rola;
    t.rows.push_back(row({cell(markup::escape(role), s.small_bold)}, colour_hex("#F3F4F6")));
    std::string block = build_podmiot_block(as_party(p));
    // Added after the block is built, hence the explicit break. A share of "50" ends the cell with
    // "Udzial: 50%", and if the party had no other data the line above it is "-".
    if (!p.udzial.empty()) block += std::string(markup::BREAK) + markup::escape("Udzial: " + p.udzial + "%");
    t.rows.push_back(row({cell(block, s.small)}));
    // The table is built afresh in each pass, so moving it out here leaves nothing behind for the
    // next party.
    out.push_back(std::move(t));
    out.push_back(Spacer{cm(0.1)});
  }
}

}  // namespace pdf::invoice_sections
