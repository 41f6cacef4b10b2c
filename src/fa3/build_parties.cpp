// The party blocks: seller (Podmiot1), buyer (Podmiot2), third party (Podmiot3), authorised
// subject (PodmiotUpowazniony) and the corrected seller and buyer data (Podmiot1K, Podmiot2K).
#include "fa3/fa3_format.h"
#include "fa3/fa3_sections.h"
#include "fa3/fa3_text.h"

namespace fa3 {

namespace {

// A blank country means Poland, and "de" becomes "DE".
std::string country_of(const Fields& draft, std::string_view key) {
  const std::string country = upper_ascii(draft.trimmed(key));
  return country.empty() ? "PL" : country;
}

// A number 1 to `max` written with digits only; nullopt otherwise.
std::optional<std::string> role_number(const std::string& text, int max) {
  // The two-character limit and the digits-only test run first, so std::stoi can neither throw nor
  // overflow.
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int value = std::stoi(text);
  if (value < 1 || value > max) return std::nullopt;
  // Going through the number drops a leading zero: "07" comes back as "7". With a max of 11, "12"
  // has already been turned away above.
  return std::to_string(value);
}

// The early return keeps an empty DaneKontaktowe out of the document. The element names are
// parameters because the authorised subject uses EmailPU and TelefonPU where the other parties use
// Email and Telefon.
void write_contacts(XmlWriter& out, const std::string& email, const std::string& phone, const char* email_name,
                    const char* phone_name) {
  if (email.empty() && phone.empty()) return;
  out.open("DaneKontaktowe");
  add_optional(out, email_name, email);
  add_optional(out, phone_name, phone);
  out.close();
}

// Up to three contacts of a party: <prefix>_email with <prefix>_phone, then the _2 and _3 pairs.
void write_party_contacts(XmlWriter& out, const Fields& draft, const std::string& prefix, size_t phone_length) {
  // Each pair stands on its own: a blank first pair does not stop the second or third. A
  // phone_length of 0 means the phone is not cut.
  for (const std::string suffix : {"", "_2", "_3"}) {
    std::string phone = draft.trimmed(prefix + "_phone" + suffix);
    if (phone_length) phone = utf8_prefix(phone, phone_length);
    write_contacts(out, draft.trimmed(prefix + "_email" + suffix), phone, "Email", "Telefon");
  }
}

// The country and the first line are written as they come, so a caller that may have a blank first
// line has to skip the call or pass a substitute. Only the second line is optional.
void write_address(XmlWriter& out, const std::string& country, const std::string& line1, const std::string& line2,
                   const char* element = "Adres") {
  out.open(element);
  out.element("KodKraju", country);
  out.element("AdresL1", line1);
  add_optional(out, "AdresL2", line2);
  out.close();
}

// The correspondence address the issue form keeps under extra__chk<Party>AdresKorespL1 and
// extra__chk<Party>AdresKorespKraj.
void write_correspondence_address(XmlWriter& out, const Fields& draft, const std::string& party) {
  const std::string line1 = draft.trimmed("extra__chk" + party + "AdresKorespL1");
  // The first line alone decides; a country without it writes nothing.
  if (line1.empty()) return;
  write_address(out, country_of(draft, "extra__chk" + party + "AdresKorespKraj"), utf8_prefix(line1, 512), "",
                "AdresKoresp");
}

// "1" when the draft's flag is exactly "1", else "2" (the schema requires both JST and GV).
std::string yes_no(const Fields& draft, std::string_view key) { return draft.trimmed(key) == "1" ? "1" : "2"; }

}  // namespace

// NIP, name and address are written without a test for blanks, unlike for the other parties, so
// the draft must already hold them.
void write_podmiot1(Document& doc) {
  const Fields& d = doc.draft;
  doc.out.open("Podmiot1");
  doc.out.open("DaneIdentyfikacyjne");
  doc.out.element("NIP", _clean_nip(d["nip_seller"]));
  doc.out.element("Nazwa", utf8_prefix(d.text("seller_name"), 512));
  doc.out.close();
  write_address(doc.out, country_of(d, "seller_address_country"), utf8_prefix(d.text("seller_address_line1"), 200),
                d.given("seller_address_line2") ? utf8_prefix(d.text("seller_address_line2"), 200) : "");
  write_party_contacts(doc.out, d, "seller", 16);
  doc.out.close();
}

void write_podmiot2(Document& doc) {
  const Fields& d = doc.draft;
  doc.out.open("Podmiot2");
  doc.out.open("DaneIdentyfikacyjne");
  const std::string nip = _clean_nip(d["buyer_nip"]);
  // The choice is made on the cleaned number, so a buyer whose NIP is empty after cleaning gets
  // the BrakID marker.
  if (!nip.empty()) doc.out.element("NIP", nip);
  else doc.out.element("BrakID", "1");
  doc.out.element("Nazwa", utf8_prefix(d.text("buyer_name"), 512));
  doc.out.close();
  write_address(doc.out, country_of(d, "buyer_address_country"), utf8_prefix(d.text("buyer_address_line1"), 200),
                d.given("buyer_address_line2") ? utf8_prefix(d.text("buyer_address_line2"), 200) : "");
  write_correspondence_address(doc.out, d, "Buyer");
  // The phones are written whole: the checks refuse one longer than the schema allows.
  write_party_contacts(doc.out, d, "buyer", 0);
  // Only a customer number the draft carries; none is made up.
  add_optional(doc.out, "NrKlienta", utf8_prefix(d.trimmed("buyer_customer_number"), 256));
  doc.out.element("JST", yes_no(d, "buyer_jst"));
  doc.out.element("GV", yes_no(d, "buyer_gv"));
  doc.out.close();
}

void write_podmiot3(Document& doc) {
  const Fields& d = doc.draft;
  const std::string nip_text = d.trimmed("third_nip");
  const std::string name = d.trimmed("third_name");
  // A NIP or a name is enough for the block; an address, contact or role without either is
  // ignored.
  if (nip_text.empty() && name.empty()) return;
  doc.out.open("Podmiot3");
  doc.out.open("DaneIdentyfikacyjne");
  if (!nip_text.empty()) doc.out.element("NIP", _clean_nip(nip_text));
  else doc.out.element("BrakID", "1");
  add_optional(doc.out, "Nazwa", utf8_prefix(name, 512));
  doc.out.close();
  const std::string line1 = d.trimmed("third_address_line1");
  // The address is optional for this party, so without a first line the whole element is left out,
  // country included.
  if (!line1.empty()) {
    write_address(doc.out, country_of(d, "third_country"), utf8_prefix(line1, 512),
                  d.given("third_address_line2") ? utf8_prefix(d.text("third_address_line2"), 512) : "");
  }
  write_correspondence_address(doc.out, d, "Third");
  write_party_contacts(doc.out, d, "third", 16);
  const std::string role = d.trimmed("third_role");
  // The role can be a number or free text. "4" is written as Rola 4, and a word such as "broker"
  // goes out as RolaInna with the word in OpisRoli. A blank role or a number outside 1 to 11, such
  // as "12", falls back to Rola 2.
  const bool digits = !role.empty() && role.find_first_not_of("0123456789") == std::string::npos;
  if (!digits && !role.empty()) {
    doc.out.element("RolaInna", "1");
    doc.out.element("OpisRoli", utf8_prefix(role, 256));
  } else {
    doc.out.element("Rola", role_number(role, 11).value_or("2"));
  }
  doc.out.close();
}

// Only the NIP decides whether the block appears. Once it does, the name and the first address
// line are written in any case, so blanks get substitutes: the NIP text for the name and "-" for
// the address.
void write_podmiot_upowazniony(Document& doc) {
  const Fields& d = doc.draft;
  const std::string nip_text = d.trimmed("auth_nip");
  if (nip_text.empty()) return;
  doc.out.open("PodmiotUpowazniony");
  doc.out.open("DaneIdentyfikacyjne");
  doc.out.element("NIP", _clean_nip(nip_text));
  const std::string name = d.trimmed("auth_name");
  doc.out.element("Nazwa", utf8_prefix(name.empty() ? nip_text : name, 512));
  doc.out.close();
  const std::string line1 = d.trimmed("auth_address_line1");
  write_address(doc.out, country_of(d, "auth_country"), utf8_prefix(line1.empty() ? "-" : line1, 512),
                d.given("auth_address_line2") ? utf8_prefix(d.text("auth_address_line2"), 512) : "");
  write_correspondence_address(doc.out, d, "Auth");
  write_contacts(doc.out, d.trimmed("auth_email"), utf8_prefix(d.trimmed("auth_phone"), 16), "EmailPU", "TelefonPU");
  // A blank role, or one that is not a number from 1 to 3, becomes 3.
  doc.out.element("RolaPU", role_number(d.trimmed("auth_role"), 3).value_or("3"));
  doc.out.close();
}

// Called from write_correction while Fa is open. Going through the seller first puts Podmiot1K
// ahead of Podmiot2K, and the same prefix scheme finds the draft fields of both.
void write_corrected_parties(Document& doc) {
  const Fields& d = doc.draft;
  for (const std::string party : {"seller", "buyer"}) {
    const std::string prefix = "corrected_" + party + "_";
    const std::string nip = _clean_nip(d[prefix + "nip"]);
    const std::string name = d.trimmed(prefix + "name");
    const std::string line1 = d.trimmed(prefix + "address_line1");
    // Only the NIP, name and first address line count as corrected data; a country or second
    // address line alone does not open the block. The NIP is tested as typed, not as cleaned.
    if (d.trimmed(prefix + "nip").empty() && name.empty() && line1.empty()) continue;
    const bool seller = party == "seller";
    doc.out.open(seller ? "Podmiot1K" : "Podmiot2K");
    doc.out.open("DaneIdentyfikacyjne");
    // The corrected buyer may have had no NIP; the corrected seller always has one (the checks
    // refuse a correction of the seller's data without it).
    if (!nip.empty() || seller) doc.out.element("NIP", nip);
    else doc.out.element("BrakID", "1");
    // The name is written even if only another detail was corrected, with "(brak)" standing in for
    // a blank one.
    doc.out.element("Nazwa", utf8_prefix(name.empty() ? "(brak)" : name, 512));
    doc.out.close();
    // The seller's address is written in any case, with "(brak)" for a blank first line, while the
    // buyer's needs a real first line. A buyer with only a corrected name therefore gets BrakID
    // and Nazwa but no Adres.
    if (seller || !line1.empty()) {
      write_address(doc.out, country_of(d, prefix + "country"), utf8_prefix(line1.empty() ? "(brak)" : line1, 200),
                    d.given(prefix + "address_line2") ? utf8_prefix(d.text(prefix + "address_line2"), 200) : "");
    }
    doc.out.close();
  }
}

}  // namespace fa3
