// Correction data and the settlement of charges and deductions.
#include "pdf/invoice_sections.h"

namespace pdf::invoice_sections {
namespace {

using namespace invoice_look;

// Leaves out a row whose value is empty, so a label never appears without data. The label is taken
// by value so that it can be moved into the row.
void add_present(InfoRows& rows, std::string label, const std::string& value) {
  if (!value.empty()) rows.emplace_back(std::move(label), value);
}

InfoRows correction_rows(const invoice::CorrectionRecord& k) {
  InfoRows rows;
  for (size_t i = 0; i < k.dane.size(); ++i) {
    const invoice::DaneFaKorygowanej& d = k.dane[i];
    // Numbers the corrected invoices when there are several: two entries get "[1] " and "[2] ",
    // while a single one has no prefix. The prefix is what ties the rows of one invoice together
    // in the flat list.
    std::string prefix = k.dane.size() > 1 ? "[" + std::to_string(i + 1) + "] " : "";
    add_present(rows, prefix + "Nr faktury korygowanej", d.nr_faktury);
    add_present(rows, prefix + "Data faktury korygowanej", d.data_faktury);
    add_present(rows, prefix + "Nr KSeF faktury korygowanej", d.nr_ksef);
    // This row comes from a boolean, so it has fixed text and cannot go through add_present.
    if (d.poza_ksef) rows.emplace_back(prefix + "Faktura pierwotna", "wystawiona poza KSeF (NrKSeFN)");
    add_present(rows, prefix + "NIP sprzedawcy (oryg.)", d.nip_sprzedawcy);
  }
  // From here on the rows describe the correction as a whole and carry no number.
  add_present(rows, "Nr faktury korygowanej (zbiorcza)", k.nr_fa_korygowany);
  add_present(rows, "Okres faktury korygowanej", k.okres);
  add_present(rows, "Przyczyna korekty", k.przyczyna);
  add_present(rows, "Typ korekty", k.typ);
  add_present(rows, "Kwota korekty brutto (P_15ZK)", k.p15zk);
  return rows;
}

std::string with_currency(const InvoiceContext& c, std::string_view amount) {
  return amount_text(amount) + " " + c.currency;
}

// Items are not merged: three charges give three rows under the same label, in their given order.
// A description follows the amount in parentheses, and an empty one leaves no brackets.
void add_amounts(const InvoiceContext& c, InfoRows& rows, const std::string& label,
                 const std::vector<invoice::KwotaOpis>& items) {
  for (const invoice::KwotaOpis& item : items)
    rows.emplace_back(label, with_currency(c, item.kwota) + (item.opis.empty() ? "" : " (" + item.opis + ")"));
}

}  // namespace

void add_correction(const InvoiceContext& c, Blocks& out) {
  // The record is optional, and this check is what allows it to be dereferenced below.
  if (!c.inv.korekta) return;
  add_section(out, "Dane korekty");
  InfoRows rows = correction_rows(*c.inv.korekta);
  // The heading is already out at this point, so a correction with no filled fields shows the
  // heading alone.
  if (rows.empty()) return;
  Table t = info_table(rows);
  // Overrides the outer line, the grid and the background that info_table chose; the rest of its
  // style stays as it was. This has to happen before the table is moved into the output.
  t.style.outer = {0.5, colour_hex("#FBBF24")};
  t.style.grid = {0.35, colour_hex("#FDE68A")};
  t.style.background = colour_hex("#FFFBEB");
  out.push_back(std::move(t));
}

void add_settlement(const InvoiceContext& c, Blocks& out) {
  if (!c.inv.rozliczenie) return;
  const invoice::SettlementRecord& r = *c.inv.rozliczenie;
  // The rows follow the calculation: charges and their sum, deductions and their sum, then the
  // amount left. The sums are taken from the record and not recomputed from the items, so they
  // print even when the item lists are empty.
  InfoRows rows;
  add_amounts(c, rows, "Obciazenie", r.obciazenia);
  if (!r.suma_obciazen.empty()) rows.emplace_back("Suma obciazen", with_currency(c, r.suma_obciazen));
  add_amounts(c, rows, "Odliczenie", r.odliczenia);
  if (!r.suma_odliczen.empty()) rows.emplace_back("Suma odliczen", with_currency(c, r.suma_odliczen));
  if (!r.do_rozliczenia.empty()) rows.emplace_back("Do rozliczenia", with_currency(c, r.do_rozliczenia));
  if (!r.do_zaplaty.empty()) rows.emplace_back("Do zaplaty", with_currency(c, r.do_zaplaty));
  add_section(out, "Rozliczenie");
  if (!rows.empty()) out.push_back(info_table(rows));
}

}  // namespace pdf::invoice_sections
