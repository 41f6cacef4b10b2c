// Additional information: payment, other data and the annotations of the invoice.
#include "pdf/invoice_sections.h"

namespace pdf::invoice_sections {
namespace {

using namespace invoice_look;

// Drops the brackets together with an empty value, so the callers can append optional parts
// without testing them first. The separating space belongs to the opening text for the same
// reason.
std::string in_parens(const std::string& open, const std::string& value, const std::string& close) {
  return value.empty() ? "" : open + value + close;
}

// Collects the rows in print order and returns an empty list when nothing about payment is filled
// in, which add_additional_information relies on to decide whether to print the section.
InfoRows payment_rows(const InvoiceContext& c) {
  const invoice::PaymentRecord& p = c.inv.platnosc;
  auto money = [&](const std::string& amount) { return amount_text(amount) + " " + c.currency; };
  InfoRows rows;
  // The payment date appears only as part of this row, so it is not shown unless the paid flag is
  // exactly "1".
  if (p.zaplacono == "1") rows.emplace_back("Status zaplaty", "Zaplacono" + in_parens(" (", p.data_zaplaty, ")"));
  // Each optional part brings its own punctuation. A due date of "2024-05-10" with the form
  // "przelew" and no amount or description gives "2024-05-10 (przelew)".
  for (const invoice::TerminPlatnosci& t : p.terminy)
    rows.emplace_back("Termin platnosci", t.termin + (t.kwota.empty() ? "" : " - kwota: " + money(t.kwota)) +
                                              in_parens(" (", t.forma, ")") + in_parens(" [", t.opis, "]"));
  if (!p.forma.empty()) rows.emplace_back("Forma platnosci", p.forma);
  for (const invoice::RachunekBankowy& r : p.rachunki) {
    // The bank details are joined first, so that in_parens can leave out the parentheses when the
    // joined text is empty. A missing account number becomes "-" and the details are kept.
    std::string details =
        join_present({r.nazwa_banku, labelled("SWIFT: ", r.swift), r.opis}, "; ");
    rows.emplace_back("Numer rachunku", (r.nr.empty() ? "-" : r.nr) + in_parens(" (", details, ")"));
  }
  if (!p.link.empty()) rows.emplace_back("Link do platnosci", p.link);
  if (!p.opis.empty()) rows.emplace_back("Opis platnosci", p.opis);
  for (const invoice::ZaplataCzesciowa& z : p.zaplaty_czesciowe)
    rows.emplace_back("Zaplata czesciowa", money(z.kwota) + in_parens(" (", z.data, ")") +
                                               in_parens(" - ", z.forma, "") + in_parens(" [", z.opis, "]"));
  if (p.znacznik_zc == "1") rows.emplace_back("Platnosc", "zaplacona czesciowo");
  if (!p.split_payment.empty()) rows.emplace_back("P_19 (split payment)", p.split_payment);
  if (!p.mechanizm_podzielonej.empty()) rows.emplace_back("P_19A", p.mechanizm_podzielonej);
  if (!p.zaliczka.empty()) rows.emplace_back("P_19B (zaliczka)", p.zaliczka);
  return rows;
}

}  // namespace

// Returns label and value pairs in plain text, in the fixed order of the checks below and not in
// the order of the XML.
invoice::TextPairs adnotacje_rows(const invoice::ParsedInvoice& inv) {
  invoice::TextPairs rows;
  // The code is held by reference to a field of inv, which outlives the loop, so no string is
  // copied until trim makes its own.
  struct Coded {
    const std::string& code;
    const char* label;
    const char* description;
  };
  for (const Coded& a : {Coded{inv.uwagi, "Adnotacja P_16", "Metoda kasowa"},
                         Coded{inv.adnotacje_p17, "Adnotacja P_17", "Samofakturowanie"},
                         Coded{inv.adnotacje_p18, "Adnotacja P_18", "Odwrotne obciazenie"},
                         Coded{inv.adnotacje_p18a, "Adnotacja P_18A", "Mechanizm podzielonej platnosci"}}) {
    // "1" prints the standard description, while an empty code or "2" prints nothing. Another
    // value such as "3" is kept visible as "Wartosc niestandardowa: 3" instead of being dropped.
    std::string code = trim(a.code);
    if (code == "1")
      rows.emplace_back(a.label, a.description);
    else if (!code.empty() && code != "2")
      rows.emplace_back(a.label, "Wartosc niestandardowa: " + code);
  }
  // The three legal bases are tied to this flag: without "1" they are not printed here even if
  // filled in.
  if (inv.p19 == "1")
    rows.emplace_back("Zwolnienie P_19", join_present({"Zwolnienie z VAT",
                                                       labelled("Podstawa (ustawa): ", inv.p19a),
                                                       labelled("Podstawa (dyrektywa): ", inv.p19b),
                                                       labelled("Inna podstawa: ", inv.p19c)},
                                                      "; "));
  if (inv.p23 == "1") rows.emplace_back("Adnotacja P_23", "Procedura uproszczona");
  if (inv.p22 == "1") rows.emplace_back("Adnotacja P_22", "Nowe srodki transportu");
  // Kinds that are not set are handed to join_present as empty strings. Several kinds can be set
  // at once and then share this one row.
  if (inv.p_marzy == "1")
    rows.emplace_back("Procedura marzy", join_present({"Procedura marzy", inv.p_marzy_2 == "1" ? "turystyka" : "",
                                                       inv.p_marzy_3_1 == "1" ? "towary uzywane" : "",
                                                       inv.p_marzy_3_2 == "1" ? "dziela sztuki" : "",
                                                       inv.p_marzy_3_3 == "1" ? "antyki" : ""},
                                                      ", "));
  if (trim(inv.fp) == "1") rows.emplace_back("Adnotacja FP", "Faktura do paragonu");
  if (trim(inv.tp) == "1") rows.emplace_back("Adnotacja TP", "Transakcja z podmiotem powiazanym");
  return rows;
}

void add_additional_information(const InvoiceContext& c, Blocks& out) {
  InfoRows rows = payment_rows(c);
  InfoRows other;
  if (!c.inv.nip_zleceniodawcy.empty()) other.emplace_back("NIP zleceniodawcy", c.inv.nip_zleceniodawcy);
  if (!c.inv.data_dostawy.empty()) other.emplace_back("Data dostawy", c.inv.data_dostawy);
  for (auto& row : adnotacje_rows(c.inv)) other.push_back(std::move(row));
  // Both groups are collected before anything is written, so the heading is skipped when neither
  // has a row.
  if (rows.empty() && other.empty()) return;
  // A row of dashes separates the two groups, and it is added just when both exist: 3 payment rows
  // and 2 others give a table of 6. It must go in before the other rows are appended.
  if (!rows.empty() && !other.empty()) rows.emplace_back("-", "-");
  rows.insert(rows.end(), other.begin(), other.end());
  add_section(out, "Informacje dodatkowe");
  out.push_back(info_table(rows));
}

}  // namespace pdf::invoice_sections
