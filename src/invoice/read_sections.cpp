/*
 * Reads the optional parts of an invoice: correction, settlement, order and transaction
 * conditions. Each public function gathers its fields through the shared reader and returns
 * nullopt when it finds nothing to show, so a caller has to test only whether a record exists.
 * Settlement, order and conditions each start from one element under Fa. The correction has no
 * such element, so it is judged by its collected fields alone.
 */
#include <string>

#include "invoice/labels.h"
#include "invoice/reader_sections.h"

namespace invoice {

namespace {

std::vector<KwotaOpis> read_amounts(ElementReader& reader, const xmlNode* rozliczenie,
                                    std::string_view name) {
  std::vector<KwotaOpis> out;
  for (const xmlNode* node : reader.walk_all(rozliczenie, name)) {
    KwotaOpis k{reader.trimmed(node, "Kwota"), reader.trimmed(node, "Powod")};
    // Powod is preferred as the description, and Opis is read only when it is empty.
    if (k.opis.empty()) k.opis = reader.trimmed(node, "Opis");
    // An entry without an amount is dropped, even if it has a description.
    if (!k.kwota.empty()) out.push_back(std::move(k));
  }
  return out;
}

std::vector<NrData> read_numbers_dates(ElementReader& reader, const xmlNode* warunki,
                                       std::string_view name, std::string_view nr,
                                       std::string_view data) {
  std::vector<NrData> out;
  for (const xmlNode* node : reader.walk_all(warunki, name)) {
    NrData d{reader.trimmed(node, nr), reader.trimmed(node, data)};
    // A number without a date, or a date without a number, is still kept.
    if (!d.nr.empty() || !d.data.empty()) out.push_back(std::move(d));
  }
  return out;
}

// Leaves of Transport as (full label, text); deeper labels carry their parents' labels.
void read_transport(ElementReader& reader, const xmlNode* parent, const std::string& prefix,
                    TextPairs& out) {
  // Walks down the tree and carries the joined labels along: a leaf labelled B inside an element
  // labelled A is written as "A — B". At the top level the prefix is empty, so no dash comes
  // first.
  for (const xmlNode* child : element_children(parent)) {
    // element_children knows nothing of the reader, so each visited element is marked here;
    // otherwise collect_uncovered would list the transport texts again.
    reader.mark(child);
    const std::string label = transport_label(local_name(child));
    const std::string full = prefix.empty() ? label : prefix + " — " + label;
    // Only leaves give entries. An element with children adds its label to theirs, and a leaf
    // without text is skipped.
    if (has_element_children(child)) {
      read_transport(reader, child, full, out);
    } else if (std::string text = trim(own_text(child)); !text.empty()) {
      out.emplace_back(full, std::move(text));
    }
  }
}

}  // namespace

std::optional<CorrectionRecord> read_correction(ElementReader& reader, const xmlNode* root) {
  CorrectionRecord k;
  k.przyczyna = reader.text(root, "Fa/PrzyczynaKorekty");
  k.typ = reader.text(root, "Fa/TypKorekty");
  k.p15zk = reader.text(root, "Fa/P_15ZK");
  k.okres = reader.text(root, "Fa/OkresFaKorygowanej");
  k.nr_fa_korygowany = reader.text(root, "Fa/NrFaKorygowany");
  for (const xmlNode* node : reader.walk_all(root, "Fa/DaneFaKorygowanej")) {
    DaneFaKorygowanej d;
    d.nr_faktury = reader.trimmed(node, "NrFaKorygowanej");
    d.data_faktury = reader.trimmed(node, "DataWystFaKorygowanej");
    d.nr_ksef = reader.trimmed(node, "NrKSeFFaKorygowanej");
    // True only for the exact text "1"; a missing or different value means false.
    d.poza_ksef = reader.trimmed(node, "NrKSeFN") == "1";
    d.nip_sprzedawcy = reader.trimmed(node, "NIPSprzedawcy");
    // The returned text is dropped; the call is made so that the element counts as read.
    reader.trimmed(node, "NrKSeF");  // a flag only; its number is NrKSeFFaKorygowanej
    // Added without a check for empty fields, so a single DaneFaKorygowanej is enough to make the
    // document a correction below.
    k.dane.push_back(std::move(d));
  }
  if (k.przyczyna.empty() && k.typ.empty() && k.p15zk.empty() && k.okres.empty() &&
      k.nr_fa_korygowany.empty() && k.dane.empty())
    return std::nullopt;
  return k;
}

std::optional<SettlementRecord> read_settlement(ElementReader& reader, const xmlNode* root) {
  const xmlNode* node = reader.walk_first(root, "Fa/Rozliczenie");
  if (node == nullptr) return std::nullopt;
  SettlementRecord r;
  r.obciazenia = read_amounts(reader, node, "Obciazenia");
  r.odliczenia = read_amounts(reader, node, "Odliczenia");
  r.suma_obciazen = reader.trimmed(node, "SumaObciazen");
  r.suma_odliczen = reader.trimmed(node, "SumaOdliczen");
  r.do_rozliczenia = reader.trimmed(node, "DoRozliczenia");
  r.do_zaplaty = reader.trimmed(node, "DoZaplaty");
  // An element without usable content is treated like a missing one. A Rozliczenie holding only an
  // Obciazenia with a Powod but no Kwota ends here: read_amounts drops the entry, the sums are
  // empty, and the result is nullopt.
  if (r.obciazenia.empty() && r.odliczenia.empty() && r.suma_obciazen.empty() &&
      r.suma_odliczen.empty() && r.do_rozliczenia.empty() && r.do_zaplaty.empty())
    return std::nullopt;
  return r;
}

std::optional<OrderRecord> read_order(ElementReader& reader, const xmlNode* root) {
  const xmlNode* node = reader.walk_first(root, "Fa/Zamowienie");
  if (node == nullptr) return std::nullopt;
  OrderRecord o;
  o.wartosc = reader.trimmed(node, "WartoscZamowienia");
  for (const xmlNode* w : reader.walk_all(node, "ZamowienieWiersz")) {
    ZamowienieWiersz z;
    z.nr = reader.trimmed(w, "NrWierszaZam");
    z.nazwa = reader.trimmed(w, "P_7Z");
    z.jednostka = reader.trimmed(w, "P_8AZ");
    z.ilosc = reader.trimmed(w, "P_8BZ");
    z.cena_netto = reader.trimmed(w, "P_9AZ");
    z.netto = reader.trimmed(w, "P_11NettoZ");
    z.vat_kwota = reader.trimmed(w, "P_11VatZ");
    z.stawka_vat = reader.trimmed(w, "P_12Z");
    z.stan_przed = reader.trimmed(w, "StanPrzedZ") == "1";
    // Order lines are kept whatever they contain, so one ZamowienieWiersz is enough for an order
    // record, even without a total value.
    o.wiersze.push_back(std::move(z));
  }
  if (o.wartosc.empty() && o.wiersze.empty()) return std::nullopt;
  return o;
}

std::optional<ConditionsRecord> read_conditions(ElementReader& reader, const xmlNode* root) {
  const xmlNode* node = reader.walk_first(root, "Fa/WarunkiTransakcji");
  if (node == nullptr) return std::nullopt;
  ConditionsRecord c;
  c.opis = reader.trimmed(node, "Opis");
  c.posrednik = reader.trimmed(node, "PodmiotPosredniczacy");
  c.warunki_dostawy = reader.trimmed(node, "WarunkiDostawy");
  c.zamowienia = read_numbers_dates(reader, node, "Zamowienia", "NrZamowienia", "DataZamowienia");
  c.umowy = read_numbers_dates(reader, node, "Umowy", "NrUmowy", "DataUmowy");
  // The element can occur several times; each non-empty text becomes one entry, in the order
  // walked.
  for (const xmlNode* partia : reader.walk_all(node, "NrPartiiTowaru"))
    if (std::string text = trim(own_text(partia)); !text.empty()) c.nr_partii.push_back(text);
  // Starts with an empty prefix, so the labels begin with the children of Transport and not with
  // Transport itself.
  if (const xmlNode* transport = reader.walk_first(node, "Transport"))
    read_transport(reader, transport, "", c.transport);
  // This test has to name each field of the record that is filled above. A new field left out of
  // it would be lost whenever it is the only one in the document.
  if (c.opis.empty() && c.posrednik.empty() && c.warunki_dostawy.empty() && c.zamowienia.empty() &&
      c.umowy.empty() && c.nr_partii.empty() && c.transport.empty())
    return std::nullopt;
  return c;
}

}  // namespace invoice
