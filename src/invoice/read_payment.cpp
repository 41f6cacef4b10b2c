/*
 * Collects how and when an invoice is paid. read_payment looks up Fa/Platnosc once and passes it
 * to the helpers for partial payments, terms and bank accounts, then copies the first term and the
 * first account number into single fields beside the full lists. Without that element these fields
 * keep their defaults, but the P_19 fields are still read, because they sit directly under Fa.
 */
#include <string>

#include "invoice/labels.h"
#include "invoice/reader_sections.h"

namespace invoice {

namespace {

std::string join_non_empty(std::initializer_list<std::string> parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    // The separator goes in only once something has been written, so skipped parts leave no double
    // or leading separator: "14", "" and "dni" joined by a space give "14 dni".
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

std::vector<TerminPlatnosci> read_terms(ElementReader& reader, const xmlNode* platnosc) {
  std::vector<TerminPlatnosci> out;
  for (const xmlNode* node : reader.walk_all(platnosc, "TerminPlatnosci")) {
    const std::string termin = reader.trimmed(node, "Termin");
    const std::string kwota = reader.trimmed(node, "Kwota");
    const std::string forma = payment_form_label(reader.trimmed(node, "FormaPlatnosci"));
    const std::string opis = reader.trimmed(node, "OpisPlatnosci");
    // A term can be given in words instead of a date: "14", "dni" and "od dostawy" become "14 dni
    // od dostawy".
    std::string description;
    if (const xmlNode* terminOpis = reader.walk_first(node, "TerminOpis"))
      description = join_non_empty({reader.trimmed(terminOpis, "Ilosc"),
                                    reader.trimmed(terminOpis, "Jednostka"),
                                    reader.trimmed(terminOpis, "ZdarzeniePoczatkowe")},
                                   " ");
    // An amount, form or remark does not make a term by itself; it needs a date or a description.
    if (termin.empty() && description.empty()) continue;
    // Without a date the description takes its place and is kept out of the remark, so it is not
    // shown twice. With a date it joins the remark: "rata 1" and "14 dni" give "rata 1 | 14 dni".
    out.push_back({termin.empty() ? description : termin, kwota, forma,
                   join_non_empty({opis, termin.empty() ? std::string() : description}, " | ")});
  }
  return out;
}

std::vector<ZaplataCzesciowa> read_partial_payments(ElementReader& reader,
                                                    const xmlNode* platnosc) {
  std::vector<ZaplataCzesciowa> out;
  for (const xmlNode* node : reader.walk_all(platnosc, "ZaplataCzesciowa")) {
    ZaplataCzesciowa z{reader.trimmed(node, "KwotaZaplatyCzesciowej"),
                       reader.trimmed(node, "DataZaplatyCzesciowej"),
                       payment_form_label(reader.trimmed(node, "FormaPlatnosci")),
                       reader.trimmed(node, "OpisPlatnosci")};
    // A partial payment counts only with an amount; a date or form alone is dropped.
    if (!z.kwota.empty()) out.push_back(std::move(z));
  }
  return out;
}

std::vector<RachunekBankowy> read_accounts(ElementReader& reader, const xmlNode* platnosc) {
  std::vector<RachunekBankowy> out;
  for (const xmlNode* node : reader.walk_all(platnosc, "RachunekBankowy")) {
    RachunekBankowy r;
    r.nr = reader.trimmed(node, "NrRB");
    // NrIBAN is the fallback for an account without NrRB.
    if (r.nr.empty()) r.nr = reader.trimmed(node, "NrIBAN");
    r.nazwa_banku = reader.trimmed(node, "NazwaBanku");
    r.swift = reader.trimmed(node, "SWIFT");
    r.opis = reader.trimmed(node, "OpisRachunku");
    // Kept even without a number, so that the bank name and description are not lost.
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

PaymentRecord read_payment(ElementReader& reader, const xmlNode* root) {
  PaymentRecord p;
  if (const xmlNode* platnosc = reader.walk_first(root, "Fa/Platnosc")) {
    p.zaplacono = reader.trimmed(platnosc, "Zaplacono");
    p.data_zaplaty = reader.trimmed(platnosc, "DataZaplaty");
    p.zaplaty_czesciowe = read_partial_payments(reader, platnosc);
    p.terminy = read_terms(reader, platnosc);
    // This can be a description and not a date, because read_terms puts the description into
    // termin when the date is missing. The check is needed because front() on an empty vector is
    // undefined.
    if (!p.terminy.empty()) p.termin = p.terminy.front().termin;
    p.forma = payment_form_label(reader.trimmed(platnosc, "FormaPlatnosci"));
    // The general wording is used only when the coded form gave no label and PlatnoscInna is
    // exactly "1".
    if (p.forma.empty() && reader.trimmed(platnosc, "PlatnoscInna") == "1")
      p.forma = "Inna forma platnosci";
    p.znacznik_zc = reader.trimmed(platnosc, "ZnacznikZaplatyCzesciowej");
    p.rachunki = read_accounts(reader, platnosc);
    if (!p.rachunki.empty()) p.rachunek = p.rachunki.front().nr;
    p.link = reader.trimmed(platnosc, "LinkDoPlatnosci");
    p.opis = reader.trimmed(platnosc, "OpisPlatnosci");
  }
  // Direct children of Fa, not the exemption fields of Adnotacje.
  p.split_payment = reader.text(root, "Fa/P_19");
  p.mechanizm_podzielonej = reader.text(root, "Fa/P_19A");
  p.zaliczka = reader.text(root, "Fa/P_19B");
  return p;
}

}  // namespace invoice
