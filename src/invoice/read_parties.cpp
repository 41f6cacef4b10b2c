/*
 * Reads the parties of an invoice into records. read_common fills the fields that both record
 * types have and collects the contacts. read_party then adds the fields found only in PartyRecord,
 * while read_third_parties goes through the Podmiot3 elements and adds the buyer id, role and
 * share.
 */
#include <string>

#include "invoice/labels.h"
#include "invoice/reader_sections.h"

namespace invoice {

namespace {

std::vector<Kontakt> read_contacts(ElementReader& reader, const xmlNode* podmiot) {
  std::vector<Kontakt> out;
  for (const xmlNode* dane : reader.walk_all(podmiot, "DaneKontaktowe")) {
    Kontakt kontakt{reader.trimmed(dane, "Email"), reader.trimmed(dane, "Telefon")};
    // One of the two texts is enough; an entry with neither e-mail nor phone is dropped.
    if (!kontakt.email.empty() || !kontakt.telefon.empty()) out.push_back(std::move(kontakt));
  }
  return out;
}

// The fields that seller, buyer and third parties share.
template <typename Record>
void read_common(ElementReader& reader, const xmlNode* podmiot, Record& r) {
  // The paths start at the party element, so the same code works for whichever party is passed in.
  // Members are reached by name through the template, so a field added here must exist in both
  // PartyRecord and ThirdPartyRecord.
  r.nazwa = reader.text(podmiot, "DaneIdentyfikacyjne/Nazwa");
  r.nip = reader.text(podmiot, "DaneIdentyfikacyjne/NIP");
  r.kod_ue = reader.text(podmiot, "DaneIdentyfikacyjne/KodUE");
  r.nr_vat_ue = reader.text(podmiot, "DaneIdentyfikacyjne/NrVatUE");
  r.nr_id = reader.text(podmiot, "DaneIdentyfikacyjne/NrID");
  r.brak_id = reader.text(podmiot, "DaneIdentyfikacyjne/BrakID");
  r.nr_eori = reader.text(podmiot, "NrEORI");
  r.adres_l1 = reader.text(podmiot, "Adres/AdresL1");
  r.adres_l2 = reader.text(podmiot, "Adres/AdresL2");
  r.kod_kraju = reader.text(podmiot, "Adres/KodKraju");
  r.gln = reader.text(podmiot, "Adres/GLN");
  r.adres_koresp_l1 = reader.text(podmiot, "AdresKoresp/AdresL1");
  r.adres_koresp_l2 = reader.text(podmiot, "AdresKoresp/AdresL2");
  r.adres_koresp_kod_kraju = reader.text(podmiot, "AdresKoresp/KodKraju");
  r.nr_klienta = reader.text(podmiot, "NrKlienta");
  r.kontakty = read_contacts(reader, podmiot);
}

// The role label: "label (description)", the label, the description or the code itself.
std::string role_text(const std::string& code, const std::string& description) {
  // Only the lookup uses the trimmed code; the last fallback returns the code as it was read.
  const std::string_view label = role_label(trim(code));
  if (!label.empty() && !description.empty()) return std::string(label) + " (" + description + ")";
  if (!label.empty()) return std::string(label);
  if (!description.empty()) return description;
  // A code without a label or description is still shown, so an unknown role does not vanish. The
  // result is empty only when the code is empty too.
  return code;
}

}  // namespace

// The caller chooses the party by passing its element; nothing in the result tells which one it
// was.
PartyRecord read_party(ElementReader& reader, const xmlNode* podmiot) {
  PartyRecord r;
  read_common(reader, podmiot, r);
  r.regon = reader.text(podmiot, "DaneIdentyfikacyjne/REGON");
  r.krs = reader.text(podmiot, "DaneIdentyfikacyjne/KRS");
  r.bdo = reader.text(podmiot, "DaneIdentyfikacyjne/BDO");
  r.prefiks_podatnika = reader.text(podmiot, "PrefiksPodatnika");
  r.jst = reader.text(podmiot, "JST");
  r.gv = reader.text(podmiot, "GV");
  return r;
}

std::vector<ThirdPartyRecord> read_third_parties(ElementReader& reader, const xmlNode* root) {
  std::vector<ThirdPartyRecord> out;
  for (const xmlNode* podmiot : reader.walk_all(root, "Podmiot3")) {
    ThirdPartyRecord r;
    read_common(reader, podmiot, r);
    r.id_nabywcy = reader.text(podmiot, "IDNabywcy");
    // Both descriptions are read before one is chosen, so both pass through the reader even though
    // only one is shown. OpisRoli wins, and RolaInna is used when it is empty.
    const std::string opis_roli = reader.text(podmiot, "OpisRoli");
    const std::string rola_inna = reader.text(podmiot, "RolaInna");
    r.rola = role_text(reader.text(podmiot, "Rola"), opis_roli.empty() ? rola_inna : opis_roli);
    r.udzial = reader.text(podmiot, "Udzial");
    // Each Podmiot3 gives a record, even if all its fields are empty.
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace invoice
