/*
 * Builds the map of labelled metadata from one of two sources: the stored KSeF object, or the
 * header JSON when that object is empty or not an object at all. The sources are not mixed, and
 * their label sets differ, so a reader of the map cannot count on the same keys. Absent values
 * differ too: the KSeF branch turns them into "", while the header branch passes its nulls on.
 */
#include "core/text.h"
#include "web/routes_invoice_details.h"

namespace web {

namespace {

using nlohmann::json;

const char* const NO_META_NOTE = "Brak metadanych KSeF w bazie — pokazano dane z XML.";

// A metadata value as text: strings as they are, numbers in their shortest form, absent as "".
std::string as_text(const json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return value.get<std::string>();
  // Booleans, lists and objects also end here and appear as their JSON text, for example true as
  // "true".
  return value.dump();
}

std::string member_text(const json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it == object.end() ? "" : as_text(*it);
}

// "Name (NIP)" of a seller or buyer object; the NIP may sit in `identifier.value` instead.
std::string subject_text(const json& subject) {
  if (!subject.is_object()) return as_text(subject);
  std::string name = member_text(subject, "name");
  std::string nip = member_text(subject, "nip");
  if (nip.empty()) {
    auto identifier = subject.find("identifier");
    if (identifier != subject.end() && identifier->is_object()) nip = member_text(*identifier, "value");
  }
  // "Alfa" with the number "123" gives "Alfa (123)". Without a name the trim drops the leading
  // space and leaves "(123)"; without a number the name stands alone, possibly empty.
  return nip.empty() ? name : core::trim(name + " (" + nip + ")");
}

// Only a real JSON boolean is translated; the string "true" stays as it is and null gives "".
std::string yes_no_text(const json& value) {
  if (value.is_boolean()) return value.get<bool>() ? "Tak" : "Nie";
  return as_text(value);
}

std::string form_code_text(const json& form_code) {
  if (!form_code.is_object()) return as_text(form_code);
  std::string text;
  // The order of the keys sets the order of the text, and empty parts leave no separator: "A" and
  // "C" without a middle value give "A / C".
  for (const char* key : {"systemCode", "value", "schemaVersion"}) {
    std::string part = member_text(form_code, key);
    if (part.empty()) continue;
    if (!text.empty()) text += " / ";
    text += part;
  }
  return text;
}

// Returns null for a missing key, which the text helpers above turn into "".
json member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? json(nullptr) : *it;
}

json meta_from_ksef(const json& m, const std::string& ksef_number) {
  // The number inside the metadata wins; the requested one fills in when it is missing or empty.
  std::string number = member_text(m, "ksefNumber");
  return {
      {"Numer KSeF", number.empty() ? ksef_number : number},
      {"Numer faktury", member_text(m, "invoiceNumber")},
      {"Data wystawienia", member_text(m, "issueDate")},
      {"Data przyjęcia w KSeF", member_text(m, "invoicingDate")},
      {"Data pobrania (acquisition)", member_text(m, "acquisitionDate")},
      {"Data trwałego zapisu", member_text(m, "permanentStorageDate")},
      {"Sprzedawca", subject_text(member(m, "seller"))},
      {"Nabywca", subject_text(member(m, "buyer"))},
      {"Kwota netto", member_text(m, "netAmount")},
      {"Kwota VAT", member_text(m, "vatAmount")},
      {"Kwota brutto", member_text(m, "grossAmount")},
      {"Waluta", member_text(m, "currency")},
      {"Tryb wystawienia", member_text(m, "invoicingMode")},
      {"Rodzaj faktury", member_text(m, "invoiceType")},
      {"Kod formularza", form_code_text(member(m, "formCode"))},
      {"Samofakturowanie", yes_no_text(member(m, "isSelfInvoicing"))},
      {"Załącznik", yes_no_text(member(m, "hasAttachment"))},
      {"Skrót faktury (hash)", member_text(m, "invoiceHash")},
  };
}

// The at() calls throw for a missing key, so the header must carry all the names read here, even
// if their values are null, as invoice_details_header ensures.
json meta_from_xml(const std::string& ksef_number, const json& header) {
  return {
      {"Numer KSeF", ksef_number},
      {"Nazwa sprzedawcy", header.at("seller_name")},
      {"NIP sprzedawcy", header.at("seller_nip")},
      {"Nazwa nabywcy", header.at("buyer_name")},
      {"NIP nabywcy", header.at("buyer_nip")},
      {"Kwota netto", header.at("total_net")},
      {"VAT", header.at("total_vat")},
      {"Kwota brutto", header.at("total_gross")},
      {"_uwaga", NO_META_NOTE},
  };
}

}  // namespace

json invoice_details_meta(const json& ksef_meta, const std::string& ksef_number, const json& header) {
  if (ksef_meta.is_object() && !ksef_meta.empty()) return meta_from_ksef(ksef_meta, ksef_number);
  return meta_from_xml(ksef_number, header);
}

}  // namespace web
