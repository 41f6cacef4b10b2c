// Title, invoice number, header table and the delivery-note line.
#include <cctype>

#include "pdf/invoice_sections.h"
#include "pdf/markup.h"

namespace pdf::invoice_sections {
namespace {

using namespace invoice_look;

// Codes are compared whole, so "KOR_ZAL" is not taken for "KOR". An unlisted code is shown in
// brackets and an empty one gets the general title. The result is plain text that may contain the
// invoice's own code, so the caller escapes it.
std::string title_of(std::string_view kind) {
  static const std::pair<std::string_view, std::string_view> TITLES[] = {
      {"VAT", "Wizualizacja faktury VAT"},
      {"KOR", "Wizualizacja faktury korygującej"},
      {"KOR_ZAL", "Wizualizacja korekty zaliczki"},
      {"KOR_ROZ", "Wizualizacja korekty rozliczeniowej"},
      {"ZAL", "Wizualizacja faktury zaliczkowej"},
      {"ROZ", "Wizualizacja faktury rozliczeniowej"},
      {"UPR", "Wizualizacja faktury uproszczonej"},
  };
  for (const auto& [code, title] : TITLES)
    if (kind == code) return std::string(title);
  if (kind.empty()) return "Wizualizacja dokumentu handlowego";
  return "Wizualizacja faktury (" + std::string(kind) + ")";
}

// True for empty text, so callers check the length themselves. The cast matters because isdigit is
// undefined for negative char values.
bool all_digits(std::string_view s) {
  for (char ch : s)
    if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
  return true;
}

// Needs at least two characters, both digits, which ksef_send_date checks first; "07" gives 0 * 10
// + 7 = 7.
bool in_range(std::string_view two_digits, int low, int high) {
  int v = (two_digits[0] - '0') * 10 + (two_digits[1] - '0');
  return v >= low && v <= high;
}

// A full period wins over a start date alone, and that over the sale date. An end date without a
// start is not used: the row then shows the sale date, or "-" if that is empty too.
std::pair<std::string, std::string> sale_pair(const invoice::ParsedInvoice& inv) {
  if (!inv.okres_od.empty() && !inv.okres_do.empty())
    return {"Okres fakturowania", inv.okres_od + " - " + inv.okres_do};
  if (!inv.okres_od.empty()) return {"Okres od", inv.okres_od};
  return {"Data sprzedazy", inv.data_sprzedazy};
}

Cell label_cell(std::string_view text) { return cell(markup::escape(text), styles().label); }

}  // namespace

bool InvoiceContext::has_ksef_number() const { return !trim(ksef_number).empty(); }

// Splits at hyphens and returns the first piece that looks like a date. In
// "1234567890-20250115-AB" the first piece has ten characters and is passed over; the second has
// month 01 and day 15, giving "2025-01-15".
std::string ksef_send_date(std::string_view ksef_number) {
  size_t start = 0;
  while (start <= ksef_number.size()) {
    size_t end = ksef_number.find('-', start);
    if (end == std::string_view::npos) end = ksef_number.size();
    std::string_view piece = ksef_number.substr(start, end - start);
    // The length test must stay first, because the substr and digit arithmetic after it rely on
    // eight characters.
    if (piece.size() == 8 && all_digits(piece) && in_range(piece.substr(4, 2), 1, 12) &&
        in_range(piece.substr(6, 2), 1, 31))
      return std::string(piece.substr(0, 4)) + "-" + std::string(piece.substr(4, 2)) + "-" +
             std::string(piece.substr(6, 2));
    // After the last piece end equals the size, so start moves one past it and the loop stops.
    start = end + 1;
  }
  return "";
}

void add_title(const InvoiceContext& c, Blocks& out) {
  out.push_back(Paragraph{markup::escape(title_of(c.inv.rodzaj_faktury)), styles().title});
  std::string numer = trim(c.inv.numer);
  out.push_back(Paragraph{markup::bold(numer.empty() ? "-" : markup::escape(numer)), styles().number});
  out.push_back(Spacer{cm(0.25)});
}

void add_header_table(const InvoiceContext& c, Blocks& out) {
  const Styles& s = styles();
  const invoice::ParsedInvoice& inv = c.inv;
  Table t;
  t.column_widths = widths_cm({2.6, 6.0, 2.5, 5.2});
  t.style = table_look(0.6, "#CBD5E1", 0.35, "#E2E8F0", padding(6, 5));
  t.style.background = colour_hex("#F8FAFC");
  // Goes through wrapped(), so values are escaped and an empty one prints as "-".
  auto value = [&](std::string_view v) { return cell(wrapped(v), s.value); };

  auto [sale_label, sale_value] = sale_pair(inv);
  std::string typ = inv.typ_faktury.empty() ? "VAT" : inv.typ_faktury;
  t.rows.push_back(row({label_cell("Numer faktury"), value(inv.numer), label_cell("Data wystawienia"),
                        value(inv.data_wystawienia)}));
  t.rows.push_back(row({label_cell("Numer KSeF"), cell(wrapped(c.ksef_number), s.small), label_cell(sale_label),
                        value(sale_value)}));
  t.rows.push_back(row({label_cell("Status"), value(c.has_ksef_number() ? "Przyjeta w KSeF" : "Bez numeru KSeF"),
                        label_cell("Typ / waluta"), value(typ + " / " + c.currency)}));

  // Empty entries are dropped before pairing, so the remaining ones close up without leaving gaps
  // in the table.
  InfoRows further;
  for (auto [label, v] : InfoRows{{"Data przesłania do KSeF", ksef_send_date(c.ksef_number)},
                                  {"Rodzaj faktury", inv.rodzaj_faktury},
                                  {"Miejsce wystawienia", inv.miejsce_wystawienia}})
    if (!v.empty()) further.emplace_back(label, v);
  // Two entries share one four-column row. With three entries, i = 0 fills four cells and i = 2
  // adds a row with just its first two cells.
  for (size_t i = 0; i < further.size(); i += 2) {
    Row r = row({label_cell(further[i].first), value(further[i].second)});
    if (i + 1 < further.size()) {
      r.cells.push_back(label_cell(further[i + 1].first));
      r.cells.push_back(value(further[i + 1].second));
    }
    t.rows.push_back(std::move(r));
  }
  out.push_back(std::move(t));
}

void add_delivery_notes(const InvoiceContext& c, Blocks& out) {
  if (c.inv.numery_wz.empty()) return;
  out.push_back(Spacer{cm(0.15)});
  // The numbers are joined first and escaped together, while the bold label is already markup and
  // stays outside the escape.
  out.push_back(Paragraph{markup::bold("Numery WZ:") + " " + markup::escape(join(c.inv.numery_wz, ", ")),
                          styles().small});
}

}  // namespace pdf::invoice_sections
