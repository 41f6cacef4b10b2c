/*
 * Fills one ParsedInvoice from an XML text, section by section. The document is parsed first, then
 * one ElementReader goes through all the section readers and gathers the elements they look up.
 * The leaves left over are collected at the very end, so a field that is printed elsewhere has to
 * be read through that reader, or it may be listed a second time as uncovered.
 */
#include <string>

#include "invoice/parsed_invoice.h"
#include "invoice/reader_sections.h"
#include "invoice/xml_document.h"

namespace invoice {

namespace {

// Copies the texts untrimmed. The P_3A to P_3D loop stops at the first text, so if P_3A and P_3C
// are both filled, P_3C is never looked up and stays unread.
void read_header(ElementReader& r, const xmlNode* root, ParsedInvoice& p) {
  p.numer = r.text(root, "Fa/P_2");
  p.data_wystawienia = r.text(root, "Fa/P_1");
  p.miejsce_wystawienia = r.text(root, "Fa/P_1M");
  p.data_sprzedazy = r.text(root, "Fa/P_6");
  p.okres_od = r.text(root, "Fa/OkresFa/P_6_Od");
  p.okres_do = r.text(root, "Fa/OkresFa/P_6_Do");
  // PLN also applies when the element is there but empty.
  p.kod_waluty = r.text(root, "Fa/KodWaluty", "PLN");
  p.rodzaj_faktury = r.text(root, "Fa/RodzajFaktury");
  p.fp = r.text(root, "Fa/FP");
  p.tp = r.text(root, "Fa/TP");
  // Only the first of these that holds text is read.
  for (const char* path : {"Fa/P_3A", "Fa/P_3B", "Fa/P_3C", "Fa/P_3D"})
    if (p.typ_faktury = r.text(root, path); !p.typ_faktury.empty()) break;
  p.nip_zleceniodawcy = r.text(root, "Fa/P_4B");
  p.data_dostawy = r.text(root, "Fa/P_6A");
  p.kurs_waluty_z = r.text(root, "Fa/KursWalutyZ");
  p.data_wytworzenia_fa = r.text(root, "Naglowek/DataWytworzeniaFa");
  p.system_info = r.text(root, "Naglowek/SystemInfo");
}

// Adnotacje is found once and the paths below are relative to it. The container itself is not
// marked as read; the lookups mark the elements they find.
void read_annotations(ElementReader& r, const xmlNode* root, ParsedInvoice& p) {
  const xmlNode* adnotacje = find_first(root, "Fa/Adnotacje");
  p.uwagi = r.text(adnotacje, "P_16");
  p.adnotacje_p17 = r.text(adnotacje, "P_17");
  p.adnotacje_p18 = r.text(adnotacje, "P_18");
  p.adnotacje_p18a = r.text(adnotacje, "P_18A");
  p.p19 = r.text(adnotacje, "Zwolnienie/P_19");
  p.p19a = r.text(adnotacje, "Zwolnienie/P_19A");
  p.p19b = r.text(adnotacje, "Zwolnienie/P_19B");
  p.p19c = r.text(adnotacje, "Zwolnienie/P_19C");
  p.p19n = r.text(adnotacje, "Zwolnienie/P_19N");
  p.p22 = r.text(adnotacje, "NoweSrodkiTransportu/P_22");
  p.p22n = r.text(adnotacje, "NoweSrodkiTransportu/P_22N");
  p.p23 = r.text(adnotacje, "P_23");
  p.p_marzy = r.text(adnotacje, "PMarzy/P_PMarzy");
  p.p_marzy_n = r.text(adnotacje, "PMarzy/P_PMarzyN");
  p.p_marzy_2 = r.text(adnotacje, "PMarzy/P_PMarzy_2");
  p.p_marzy_3_1 = r.text(adnotacje, "PMarzy/P_PMarzy_3_1");
  p.p_marzy_3_2 = r.text(adnotacje, "PMarzy/P_PMarzy_3_2");
  p.p_marzy_3_3 = r.text(adnotacje, "PMarzy/P_PMarzy_3_3");
}

// Reads the repeated elements of Fa. Each list drops an entry whose main fields are all empty, so
// blank elements give no blank rows, but their elements still count as read.
void read_fa_lists(ElementReader& r, const xmlNode* root, ParsedInvoice& p) {
  for (const xmlNode* node : r.walk_all(root, "Fa/DodatkowyOpis")) {
    DodatkowyOpis d{r.trimmed(node, "NrWiersza"), r.trimmed(node, "Klucz"),
                    r.trimmed(node, "Wartosc")};
    // A row number alone does not keep the entry; it needs a key or a value.
    if (!d.klucz.empty() || !d.wartosc.empty()) p.dodatkowy_opis_items.push_back(std::move(d));
  }
  for (const xmlNode* node : r.walk_all(root, "Fa/WZ"))
    if (std::string wz = trim(own_text(node)); !wz.empty()) p.numery_wz.push_back(wz);
  for (const xmlNode* node : r.walk_all(root, "Fa/FakturaZaliczkowa")) {
    FakturaZaliczkowa f{r.trimmed(node, "NrKSeFFaZaliczkowej"), r.trimmed(node, "NrFaZaliczkowej")};
    // The text is thrown away; the call is made to mark the element, which keeps it out of the
    // unread leaves.
    r.trimmed(node, "NrKSeFZN");  // a flag with no value of its own to print
    if (!f.nr_ksef.empty() || !f.nr_faktury.empty()) p.faktury_zaliczkowe.push_back(std::move(f));
  }
  for (const xmlNode* node : r.walk_all(root, "Fa/ZaliczkaCzesciowa")) {
    ZaliczkaCzesciowa z{r.trimmed(node, "P_6Z"), r.trimmed(node, "P_15Z"),
                        r.trimmed(node, "KursWalutyZW")};
    // An exchange rate without a date or an amount is not kept.
    if (!z.data.empty() || !z.kwota.empty()) p.zaliczki_czesciowe.push_back(std::move(z));
  }
}

// One filled field out of four is enough to keep a register entry.
void read_footer(ElementReader& r, const xmlNode* root, ParsedInvoice& p) {
  for (const xmlNode* node : r.walk_all(root, "Stopka/Rejestry")) {
    Rejestr reg{r.trimmed(node, "PelnaNazwa"), r.trimmed(node, "KRS"), r.trimmed(node, "REGON"),
                r.trimmed(node, "BDO")};
    if (!reg.pelna_nazwa.empty() || !reg.krs.empty() || !reg.regon.empty() || !reg.bdo.empty())
      p.rejestry.push_back(std::move(reg));
  }
  // Goes through every Informacje of every Stopka, but takes only the first StopkaFaktury in each.
  for (const xmlNode* stopka : r.walk_all(root, "Stopka"))
    for (const xmlNode* info : r.walk_all(stopka, "Informacje"))
      if (std::string text = r.trimmed(info, "StopkaFaktury"); !text.empty())
        p.stopka_informacje.push_back(text);
}

}  // namespace

// Ill-formed XML is the only case that sets the error, and the invoice is then left unset.
InvoiceParseResult parse_xml_invoice(std::string_view xml_data) {
  InvoiceParseResult result;
  XmlParseResult parsed = parse_xml_safely(xml_data);
  if (!parsed.doc) {
    result.error = "Błąd parsowania XML: " + parsed.error;
    return result;
  }
  ParsedInvoice p;
  // Ownership passes to a shared pointer with libxml2's own deleter, so copies of the invoice
  // share one tree, freed with the last of them. The root and the nodes remembered by the reader
  // are plain pointers into that tree.
  p.xml_root = std::shared_ptr<xmlDoc>(parsed.doc.release(), XmlDocFree());
  const xmlNode* root = xmlDocGetRootElement(p.xml_root.get());
  // A new reader for each call, so marks from one document cannot leak into another.
  ElementReader r;

  read_header(r, root, p);
  read_annotations(r, root, p);
  read_fa_lists(r, root, p);
  p.sprzedawca = read_party(r, find_first(root, "Podmiot1"));
  p.nabywca = read_party(r, find_first(root, "Podmiot2"));
  // Read here rather than in read_party(), which is called for the seller as well, because this
  // field is filled for the buyer only.
  p.nabywca.id_nabywcy = r.text(root, "Podmiot2/IDNabywcy");
  p.podmioty3 = read_third_parties(r, root);
  p.pozycje = read_lines(r, root);
  // A single line with stan_przed set is enough to set the flag for the invoice.
  for (const LineRecord& line : p.pozycje) p.ma_stan_przed = p.ma_stan_przed || line.stan_przed;
  read_vat_totals(r, root, p);
  p.platnosc = read_payment(r, root);
  p.korekta = read_correction(r, root);
  p.rozliczenie = read_settlement(r, root);
  p.zamowienie = read_order(r, root);
  p.warunki_transakcji = read_conditions(r, root);
  p.zalacznik = read_attachment(r, root);
  read_footer(r, root, p);
  // Must stay after all the reads above: an element looked up later would still be reported as
  // unread.
  p.uncovered = collect_uncovered(r, root);

  // Moving the record leaves the tree where it is, since only the shared pointer changes hands.
  result.invoice = std::move(p);
  return result;
}

}  // namespace invoice
