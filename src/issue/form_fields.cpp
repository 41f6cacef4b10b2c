/*
 * Keeps the tables of form fields by id and turns them into JSON descriptions of section, form
 * name, kind and label. An id is either fully described in KNOWN_FIELDS, a column of the rows, a
 * block or group, or an optional one whose description generic_fields assembles on request from a
 * label table and a spec table. template_field_catalogue walks all these sources in turn and
 * writes one flat list, relying on the lookups to keep an id from being listed twice. The tables
 * inside functions are built on first use and stay constant afterwards, so references and pointers
 * into them remain valid.
 */
#include "issue/form_fields.h"

#include <algorithm>
#include <map>
#include <set>

#include "issue/template_profile.h"

namespace issue {
namespace {

using nlohmann::json;

// Builds the five keys the rest of this code reads without checking, so a new entry should come
// from here. Each argument becomes a JSON string, hence none may be null; a value not known yet is
// passed as "" and overwritten by the caller.
json field(const char* id, const char* section, const char* name, const char* kind, const char* label) {
  return {{"id", id}, {"section", section}, {"name", name}, {"kind", kind}, {"label", label}};
}

// Takes the description by value and hands it back, so calls nest: with(with(field(...),
// "placeholder", "Wpisz 3"), "fixed", "3") adds two keys to one object. A key already present is
// replaced.
json with(json f, const char* key, json value) {
  f[key] = std::move(value);
  return f;
}

// Each pair is the value to post, then the text to show, and the order given here is the order of
// the array. Starting from json::array() makes an empty list come out as [] and not as null.
json options(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  json out = json::array();
  for (const auto& [value, label] : pairs) out.push_back({{"value", value}, {"label", label}});
  return out;
}

// For selects whose posted value is the shown text itself: "Przelew" gives {"value": "Przelew",
// "label": "Przelew"}. Rewording such an option therefore also changes the value the form sends.
json plain_options(std::initializer_list<const char*> values) {
  json out = json::array();
  for (const char* value : values) out.push_back({{"value", value}, {"label", value}});
  return out;
}

// The values are the strings "1" for yes and "2" for no, so neither can be tested as a boolean. No
// is listed first, which makes it the initial choice of a plain HTML select that keeps this order.
json yes_no(const char* id, const char* name, const char* label) {
  return with(field(id, "invoice", name, "select", label), "options", options({{"2", "2 - nie"}, {"1", "1 - tak"}}));
}

// The party sections' contact fields: three e-mails and three telephones.
void add_contacts(std::vector<json>& out, const char* section, const char* id_prefix, const char* name_prefix) {
  // The parts in which the two contact kinds differ; the prefixes of the section and the number
  // are joined to them in the loop. The name part brings its own underscores, so name prefixes are
  // passed without one.
  struct Kind {
    const char* id;
    const char* name;
    const char* field_kind;
    const char* label;
  };
  // Traced for the buyer: prefix "chkBuyer" and name prefix "buyer" give chkBuyerEmail1 with the
  // name buyer_email_1 and the label "Email 1", up to 3, then chkBuyerTelefon1 with buyer_phone_1.
  // All e-mails come before the telephones.
  for (const Kind& k : {Kind{"Email", "_email_", "email", "Email "}, Kind{"Telefon", "_phone_", "text", "Telefon "}}) {
    for (int i = 1; i <= 3; ++i) {
      const std::string n = std::to_string(i);
      // field() is called with empty strings because the id, name and label are composed at run
      // time as std::string; the three assignments below must fill them, or known_field could not
      // find the entry by its id.
      json f = field("", section, "", k.field_kind, "");
      f["id"] = std::string(id_prefix) + k.id + n;
      f["name"] = std::string(name_prefix) + k.name + n;
      f["label"] = k.label + n;
      out.push_back(std::move(f));
    }
  }
}

// Runs once, for the static table in KNOWN_FIELDS. The order of the push_back calls is the order
// of that table and also of the first part of template_field_catalogue, so moving an entry moves
// it in both. Ids must stay unique, since known_field stops at the first match.
std::vector<json> make_known_fields() {
  std::vector<json> f;
  // Naglowek: the document always carries these values, so the page shows them fixed.
  f.push_back(with(with(field("chkKodFormularza", "header", "header_form_code", "text", "Kod formularza"), "placeholder",
                        "Wpisz FA"), "fixed", "FA"));
  f.push_back(with(with(field("chkWariantFormularza", "header", "header_variant", "text", "Wariant formularza"),
                        "placeholder", "Wpisz 3"), "fixed", "3"));
  // The fixed value is the word "today" and not a date: the table is built once per process, so a
  // date worked out here would go stale in a program that runs past midnight. Whoever reads
  // "fixed" has to treat this word apart from the literal values beside it.
  f.push_back(with(field("chkDataWytworzeniaFa", "header", "header_created_at", "date", "Data wytworzenia faktury"),
                   "fixed", "today"));
  f.push_back(with(with(field("chkSystemInfo", "header", "header_system_info", "text", "Informacje o systemie"),
                        "placeholder", "Np. TAVIR-KSEF v1.0"), "fixed", "TAVIR-KSEF v1.0"));
  f.push_back(field("chkHeaderSalesDate", "header", "sales_date", "date", "Data sprzedaży (P_6)"));

  f.push_back(field("chkNIP", "seller", "nip_seller", "text", "NIP"));
  f.push_back(field("chkNazwa", "seller", "seller_name", "text", "Nazwa"));
  f.push_back(field("chkAdresL1", "seller", "seller_address_line1", "text", "Adres - linia 1"));
  f.push_back(field("chkAdresL2", "seller", "seller_address_line2", "text", "Adres - linia 2"));
  f.push_back(field("chkREGON", "seller", "seller_regon", "text", "REGON"));
  f.push_back(field("chkKRS", "seller", "seller_krs", "text", "KRS"));
  f.push_back(field("chkBDO", "seller", "seller_bdo", "text", "BDO"));
  // Seller ids have no section part of their own, so the prefix is just "chk" and the results are
  // chkEmail1 to chkTelefon3. section_of counts on this when it lets ids without a recognised
  // prefix fall to the seller.
  add_contacts(f, "seller", "chk", "seller");

  f.push_back(field("chkBuyerNIP", "buyer", "buyer_nip", "text", "NIP"));
  f.push_back(field("chkBuyerName", "buyer", "buyer_name", "text", "Nazwa"));
  f.push_back(field("chkBuyerKraj", "buyer", "buyer_address_country", "text", "Kod kraju"));
  f.push_back(field("chkBuyerAdresL1", "buyer", "buyer_address_line1", "text", "Adres - linia 1"));
  f.push_back(field("chkBuyerAdresL2", "buyer", "buyer_address_line2", "text", "Adres - linia 2"));
  f.push_back(field("chkBuyerREGON", "buyer", "buyer_regon", "text", "REGON"));
  f.push_back(field("chkBuyerKRS", "buyer", "buyer_krs", "text", "KRS"));
  f.push_back(field("chkBuyerBDO", "buyer", "buyer_bdo", "text", "BDO"));
  add_contacts(f, "buyer", "chkBuyer", "buyer");

  f.push_back(field("chkThirdNIP", "third", "third_nip", "text", "NIP"));
  f.push_back(field("chkThirdName", "third", "third_name", "text", "Nazwa"));
  f.push_back(field("chkThirdKraj", "third", "third_country", "text", "Kod kraju"));
  f.push_back(field("chkThirdAdresL1", "third", "third_address_line1", "text", "Adres - linia 1"));
  f.push_back(field("chkThirdAdresL2", "third", "third_address_line2", "text", "Adres - linia 2"));
  add_contacts(f, "third", "chkThird", "third");
  f.push_back(field("chkThirdRola", "third", "third_role", "text", "Rola"));

  f.push_back(field("chkAuthNIP", "auth", "auth_nip", "text", "NIP"));
  f.push_back(field("chkAuthName", "auth", "auth_name", "text", "Nazwa"));
  f.push_back(field("chkAuthAdresKraj", "auth", "auth_country", "text", "Kod kraju"));
  f.push_back(field("chkAuthAdresL1", "auth", "auth_address_line1", "text", "Adres - linia 1"));
  f.push_back(field("chkAuthAdresL2", "auth", "auth_address_line2", "text", "Adres - linia 2"));
  // This party has a single e-mail and a single telephone with unnumbered ids, so add_contacts is
  // not used; it would produce chkAuthEmail1 to chkAuthEmail3 instead.
  f.push_back(field("chkAuthEmail", "auth", "auth_email", "email", "Email podmiotu upowaznionego"));
  f.push_back(field("chkAuthTelefon", "auth", "auth_phone", "text", "Telefon podmiotu upowaznionego"));
  f.push_back(field("chkAuthRolaPU", "auth", "auth_role", "text", "Rola PU"));

  f.push_back(field("chkFaNumerFa", "invoice", "invoice_number", "text", "Numer faktury"));
  f.push_back(field("chkFaDataFa", "invoice", "issue_date", "date", "Data wystawienia"));
  f.push_back(with(field("chkFaRodzajFa", "invoice", "invoice_type", "select", "Rodzaj faktury"), "options",
                   plain_options({"FA", "Zal", "Kor", "Roz"})));
  f.push_back(field("chkFaP1M", "invoice", "issue_place", "text", "Miejsce wystawienia"));
  // Not in this table although older templates may name them, because no element of the
  // document takes their value: chkFaP20 and chkFaP22A (dates of new means of transport) and
  // chkFaP22NST (the document always states P_22N, no new means of transport), chkFaP5 and
  // chkFaP106 (the FA(3) schema has neither).
  f.push_back(field("chkFaP13_1", "invoice", "amount_pln", "number", "P_13_1 (Suma netto 23/22%)"));
  f.push_back(field("chkFaDoZaplaty", "invoice", "amount_due", "number", "Kwota do zaplaty"));
  f.push_back(field("chkFaDoRozliczenia", "invoice", "amount_settlement", "number", "Kwota do rozliczenia"));
  f.push_back(field("chkFaP2A", "invoice", "corrected_invoice_number", "text", "Numer faktury korygowanej"));
  f.push_back(field("chkFaDataWystFaKorygowanej", "invoice", "corrected_invoice_date", "date",
                    "Data wystawienia faktury korygowanej"));
  f.push_back(field("chkFaPrzyczynaKorekty", "invoice", "correction_reason", "text", "Przyczyna korekty"));
  // The first option has an empty value, so a form on which nobody chose a type posts "" and stays
  // distinguishable from the real choices 1, 2 and 3. The label in this entry is the one the
  // catalogue shows; the shorter one in business_labels is passed over there because the id is
  // known.
  f.push_back(with(field("chkFaTypKorekty", "invoice", "correction_type", "select", "TypKorekty (skutek w ewidencji VAT)"),
                   "options",
                   options({{"", "— wybierz —"},
                            {"1", "1 — w dacie faktury pierwotnej"},
                            {"2", "2 — w dacie faktury korygujacej"},
                            {"3", "3 — inna data / rozne dla pozycji"}})));
  f.push_back(with(field("chkFaNrKSeFFaKorygowanej", "invoice", "corrected_invoice_ksef_number", "text",
                         "Numer KSeF faktury korygowanej (jesli z KSeF)"),
                   "placeholder", "np. 1234567890-20251231-AABBCC-DDEEFF-01"));
  f.push_back(field("chkFaNrFaKorygowany", "invoice", "corrected_invoice_number_correct", "text",
                    "Poprawny numer (gdy korygowany jest blad numeru)"));
  f.push_back(field("chkFaOkresFaKorygowanej", "invoice", "corrected_period", "text",
                    "Okres faktury korygowanej (zbiorcza, art. 106j ust. 3)"));
  f.push_back(field("chkFaPodmiot1K_NIP", "invoice", "corrected_seller_nip", "text",
                    "Korekta sprzedawcy: NIP (z faktury korygowanej)"));
  f.push_back(field("chkFaPodmiot1K_Nazwa", "invoice", "corrected_seller_name", "text", "Korekta sprzedawcy: Nazwa"));
  f.push_back(with(field("chkFaPodmiot1K_KodKraju", "invoice", "corrected_seller_country", "text",
                         "Korekta sprzedawcy: Kod kraju"), "placeholder", "PL"));
  f.push_back(field("chkFaPodmiot1K_AdresL1", "invoice", "corrected_seller_address_line1", "text",
                    "Korekta sprzedawcy: Adres - linia 1"));
  f.push_back(field("chkFaPodmiot2K_NIP", "invoice", "corrected_buyer_nip", "text",
                    "Korekta nabywcy: NIP (z faktury korygowanej)"));
  f.push_back(field("chkFaPodmiot2K_Nazwa", "invoice", "corrected_buyer_name", "text", "Korekta nabywcy: Nazwa"));
  f.push_back(with(field("chkFaPodmiot2K_KodKraju", "invoice", "corrected_buyer_country", "text",
                         "Korekta nabywcy: Kod kraju"), "placeholder", "PL"));
  f.push_back(field("chkFaPodmiot2K_AdresL1", "invoice", "corrected_buyer_address_line1", "text",
                    "Korekta nabywcy: Adres - linia 1"));
  // The value is a JSON boolean, unlike "fixed", which holds strings. template_field_catalogue
  // also marks this id never_required, which fits a field the user cannot type into.
  f.push_back(with(field("chkFaSuma", "invoice", "invoice_total", "number", "Suma"), "readonly", true));
  f.push_back(with(field("chkFaKodWaluty", "invoice", "currency", "select", "Waluta (KodWaluty)"), "options",
                   plain_options({"PLN", "EUR", "USD", "GBP", "CZK", "CHF", "NOK", "SEK", "DKK", "UAH"})));
  f.push_back(with(field("chkFaKursWaluty", "invoice", "exchange_rate", "number",
                         "Kurs waluty (KursWaluty, dla waluty ≠ PLN)"), "placeholder", "np. 4.3215"));
  f.push_back(field("chkFooterInformacje1", "invoice", "notes_1", "textarea", "Informacje 1 (Stopka)"));
  f.push_back(field("chkFooterRejestr1", "invoice", "notes_2", "textarea", "Rejestr 1: Pelna nazwa"));
  f.push_back(with(field("chkFaPlatnosc", "invoice", "payment_method", "select", "Forma platnosci"), "options",
                   plain_options({"Gotówka", "Karta", "Bon", "Czek", "Kredyt", "Przelew", "Mobilna"})));
  f.push_back(field("chkFaDataZaplaty", "invoice", "payment_date", "date", "Data zaplaty"));
  f.push_back(field("chkFaTerminPlatnosci", "invoice", "due_date", "date", "Termin platnosci"));
  f.push_back(field("chkFaRachunekBankowy", "invoice", "bank_account", "text", "Rachunek bankowy"));
  f.push_back(yes_no("chkFaP16", "p_16_cash_method", "P_16 Metoda kasowa"));
  f.push_back(yes_no("chkFaP17", "p_17_self_billing", "P_17 Samofakturowanie"));
  f.push_back(yes_no("chkFaP18", "p_18_reverse_charge", "P_18 Odwrotne obciazenie"));
  f.push_back(yes_no("chkFaP18A", "p_18a_split_payment", "P_18A Mechanizm podzielonej platnosci"));
  f.push_back(yes_no("chkFaP19", "p_19_tax_exemption", "P_19 Zwolnienie z VAT"));
  f.push_back(field("chkFaP19A", "invoice", "p_19a_exemption_basis", "text", "P_19A Podstawa zwolnienia"));
  f.push_back(yes_no("chkFaP23SP", "p_23_simplified_procedure", "P_23 Procedura uproszczona"));
  f.push_back(yes_no("chkFaPMarza", "p_margin_procedure", "Procedura marzy"));
  f.push_back(field("chkFaPMarzaTyp", "invoice", "p_margin_type", "text", "Rodzaj marzy"));
  return f;
}

// Known ids whose value no element of the document takes: the dates of new means of transport
// (the document always states that the invoice has none, P_22N), and P_5 and P_106, which the
// FA(3) schema does not have.

const std::map<std::string, std::string, std::less<>>& business_labels() {
  // A label here does not by itself give an id a field: chkFaP21 has a label but no entry in
  // generic_specs, so generic_fields returns nothing for it and the catalogue leaves it out. Some
  // ids, such as chkFaTypKorekty, are in KNOWN_FIELDS too, and their description there takes
  // precedence in the catalogue. std::less<> allows a lookup by string_view without building a
  // string.
  static const std::map<std::string, std::string, std::less<>> LABELS = {
      {"chkFaWZ", "WZ (Numery dokumentow magazynowych WZ)"},
      {"chkFaObciazenia", "Obciazenia"},
      {"chkFaObciazeniaKwota", "Obciazenia: Kwota"},
      {"chkFaObciazeniaPowod", "Obciazenia: Powod"},
      {"chkFaSumaObciazen", "Obciazenia: Suma"},
      {"chkFaOdliczenia", "Odliczenia (Rabaty)"},
      {"chkFaOdliczeniaKwota", "Odliczenia: Kwota"},
      {"chkFaOdliczeniaPowod", "Odliczenia: Powod"},
      {"chkFaSumaOdliczen", "Odliczenia: Suma"},
      {"chkFaAdnotacje", "Adnotacje"},
      {"chkFaProcedury", "Procedury"},
      {"chkFaZamowienie", "Zamowienie"},
      {"chkFaStopka", "Stopka"},
      {"chkFaZalacznik", "Zalacznik"},
      {"chkFaOkresFaKorygowanej", "OkresFaKorygowanej"},
      {"chkFaSkonto", "Skonto"},
      {"chkFaRachunekBankowyFaktora", "RachunekBankowyFaktora"},
      {"chkFaDodatkowyOpis", "DodatkowyOpis"},
      {"chkFaFakturaZaliczkowa", "FakturaZaliczkowa"},
      {"chkFaZaliczkaCzesciowa", "ZaliczkaCzesciowa"},
      {"chkFaFakturaRozliczeniowa", "FakturaRozliczeniowa"},
      {"chkFaKorektaZbiorcza", "KorektaZbiorcza"},
      {"chkFaZnacznikZaplatyCzesciowej", "ZnacznikZaplatyCzesciowej"},
      {"chkFaTerminPlatnosci", "TerminPlatnosci"},
      {"chkFaZaplataCzesciowa", "ZaplataCzesciowa"},
      {"chkFaKwotaZaplatyCzesciowej", "KwotaZaplatyCzesciowej"},
      {"chkFaDataZaplatyCzesciowej", "DataZaplatyCzesciowej"},
      {"chkFaTypKorekty", "TypKorekty"},
      {"chkFaDaneFaKorygowanej", "DaneFaKorygowanej"},
      {"chkFaDataWystFaKorygowanej", "DataWystFaKorygowanej"},
      {"chkFaUUID", "UU_ID (Unikalny identyfikator wiersza)"},
      {"chkFaP13_1", "P_13_1 (Suma netto 23/22%)"},
      {"chkFaP13_3", "P_13_3 (Suma netto 5%)"},
      {"chkFaP13_4", "P_13_4 (Ryczalt dla taksowek)"},
      {"chkFaP13_5", "P_13_5 (Procedura szczegolna)"},
      {"chkFaP13_7", "P_13_7 (Suma netto zwolniona)"},
      {"chkFaP13_8", "P_13_8 (Poza terytorium kraju)"},
      {"chkFaP13_9", "P_13_9 (Uslugi art. 100 ust. 1 pkt 4)"},
      {"chkFaP13_10", "P_13_10 (Odwrotne obciazenie krajowe)"},
      {"chkFaP13_11", "P_13_11 (Procedura marzy)"},
      {"chkFaP14_1", "P_14_1 (Suma VAT 23/22%)"},
      {"chkFaP21", "P_21 (Przebieg pojazdu)"},
      {"chkFaP22", "P_22 (Pojemnosc silnika)"},
      {"chkFaP23", "P_23 (Moc silnika)"},
      {"chkFaPNrWierszaNST", "P_NrWierszaNST (Numer wiersza faktury)"},
      {"chkFaP22BMK", "P_22BMK (Marka)"},
      {"chkFaP22BMD", "P_22BMD (Model)"},
      {"chkFaP22BK", "P_22BK (Kolor)"},
      {"chkFaP22BNR", "P_22BNR (Numer rejestracyjny)"},
      {"chkFaP22BRP", "P_22BRP (Rok produkcji)"},
      {"chkFaP22B", "P_22B (Przebieg pojazdu ladowego)"},
      {"chkFaP22B1", "P_22B1 (Numer VIN)"},
      {"chkFaP22B2", "P_22B2 (Numer nadwozia)"},
      {"chkFaP22B3", "P_22B3 (Numer podwozia)"},
      {"chkFaP22B4", "P_22B4 (Numer ramy)"},
      {"chkFaP22BT", "P_22BT (Typ pojazdu ladowego)"},
      {"chkFaP22C", "P_22C (Godziny uzywania jednostki plywajacej)"},
      {"chkFaP22C1", "P_22C1 (Numer kadluba jednostki plywajacej)"},
      {"chkFaP22D", "P_22D (Godziny uzywania statku powietrznego)"},
      {"chkFaP22D1", "P_22D1 (Numer fabryczny statku powietrznego)"},
      {"chkFaP22N", "P_22N (Brak wewnatrzwspolnotowej dostawy)"},
      {"chkFaP425", "P_42_5 (Obowiazek art. 42 ust. 5)"},
      {"chkFooterInformacje2", "Informacje 2 (StopkaFaktury)"},
      {"chkFooterInformacje3", "Informacje 3 (StopkaFaktury)"},
      {"chkFooterRejestr1KRS", "Rejestr 1: KRS"},
      {"chkFooterRejestr1REGON", "Rejestr 1: REGON"},
      {"chkFooterRejestr1BDO", "Rejestr 1: BDO"},
      {"chkFooterRejestr2", "Rejestr 2: Pelna nazwa"},
      {"chkFooterRejestr2KRS", "Rejestr 2: KRS"},
      {"chkFooterRejestr2REGON", "Rejestr 2: REGON"},
      {"chkFooterRejestr2BDO", "Rejestr 2: BDO"},
      {"chkFooterRejestr3", "Rejestr 3: Pelna nazwa"},
      {"chkFooterRejestr3KRS", "Rejestr 3: KRS"},
      {"chkFooterRejestr3REGON", "Rejestr 3: REGON"},
      {"chkFooterRejestr3BDO", "Rejestr 3: BDO"},
      {"chkAttachmentZNaglowek", "ZNaglowek (Naglowek bloku danych)"},
      {"chkAttachmentMetaDaneZKlucz", "MetaDane: ZKlucz (Klucz opisu)"},
      {"chkAttachmentMetaDaneZWartosc", "MetaDane: ZWartosc (Wartosc opisu)"},
      {"chkAttachmentTekst", "Tekst (blok tekstowy)"},
      {"chkAttachmentAkapit", "Akapit (wielokrotny w Tekst)"},
      {"chkAttachmentPlikNazwa", "Plik: Nazwa"},
      {"chkAttachmentPlikTyp", "Plik: Typ MIME"},
      {"chkAttachmentPlikHash", "Plik: Hash"},
      {"chkAttachmentPlikZawartosc", "Plik: Zawartosc binarna"},
  };
  return LABELS;
}

// Ids without a field of their own: groups, and the repeating blocks with their columns.
const std::set<std::string, std::less<>> BLOCK_AND_GROUP_IDS = {
    "chkFaAdnotacje",        "chkFaPodmiot1K",         "chkFaPodmiot2K",       "chkFaObciazenia",
    "chkFaOdliczenia",       "chkFaDaneFaKorygowanej", "chkFaObciazeniaKwota", "chkFaObciazeniaPowod",
    "chkFaSumaObciazen",     "chkFaOdliczeniaKwota",   "chkFaOdliczeniaPowod", "chkFaSumaOdliczen",
    "chkFaZamowienie",       "chkFaFakturaZaliczkowa", "chkFaZaliczkaCzesciowa", "chkFaZaplataCzesciowa"};

// The generic ids whose value the document takes, with the kind of their field and, for the
// elements made of two values, the second field (name suffix and label).
struct GenericSpec {
  // The members are filled by position in generic_specs, so reordering them silently shifts labels
  // into placeholders; {"text"} alone leaves the remaining ones null.
  const char* kind;
  // Decides whether the id has one field or two: null means one. When it is set, second_label must
  // be set as well, because generic_fields stores that pointer as a JSON string without testing
  // it.
  const char* second_suffix = nullptr;
  const char* second_label = nullptr;
  const char* first_label = nullptr;  // replaces the label when the id has two fields
  const char* placeholder = nullptr;
};

const std::map<std::string, GenericSpec, std::less<>>& generic_specs() {
  // Each key needs a label in business_labels and a prefix that section_of maps to "invoice", or
  // generic_fields returns an empty list despite the entry here. To give another labelled id a
  // field, add it to this table; the catalogue then picks it up without further change.
  static const std::map<std::string, GenericSpec, std::less<>> SPECS = {
      {"chkFaWZ", {"text", nullptr, nullptr, nullptr, "np. WZ/1/2026, WZ/2/2026"}},
      {"chkFaSkonto", {"text", "_wysokosc", "Skonto: wysokosc", "Skonto: warunki", "np. zaplata w ciagu 7 dni"}},
      {"chkFaDodatkowyOpis", {"text", "_klucz", "DodatkowyOpis: Klucz", "DodatkowyOpis: Wartosc"}},
      {"chkFaRachunekBankowyFaktora", {"text"}},
      {"chkFaKwotaZaplatyCzesciowej", {"number"}},
      {"chkFaDataZaplatyCzesciowej", {"date"}},
      {"chkFooterInformacje2", {"textarea"}},
      {"chkFooterInformacje3", {"textarea"}},
      {"chkFooterRejestr1KRS", {"text"}},
      {"chkFooterRejestr1REGON", {"text"}},
      {"chkFooterRejestr1BDO", {"text"}},
      {"chkFooterRejestr2", {"text"}},
      {"chkFooterRejestr2KRS", {"text"}},
      {"chkFooterRejestr2REGON", {"text"}},
      {"chkFooterRejestr2BDO", {"text"}},
      {"chkFooterRejestr3", {"text"}},
      {"chkFooterRejestr3KRS", {"text"}},
      {"chkFooterRejestr3REGON", {"text"}},
      {"chkFooterRejestr3BDO", {"text"}},
  };
  return SPECS;
}

// The correspondence addresses of the buyer, third party and authorised subject (AdresKoresp).
const std::map<std::string, const char*, std::less<>>& correspondence_labels() {
  // Kept apart from business_labels because these ids belong to party sections, while
  // generic_fields accepts a labelled id only in the invoice section. The catalogue lists them
  // last, with the section taken from the id prefix.
  static const std::map<std::string, const char*, std::less<>> LABELS = {
      {"chkBuyerAdresKorespL1", "Adres korespondencyjny - linia 1"},
      {"chkBuyerAdresKorespKraj", "Adres korespondencyjny - kod kraju"},
      {"chkThirdAdresKorespL1", "Adres korespondencyjny - linia 1"},
      {"chkThirdAdresKorespKraj", "Adres korespondencyjny - kod kraju"},
      {"chkAuthAdresKorespL1", "Adres korespondencyjny - linia 1"},
      {"chkAuthAdresKorespKraj", "Adres korespondencyjny - kod kraju"},
  };
  return LABELS;
}

// Works from the id prefix alone. Anything unrecognised falls to "seller", which is right for
// chkAdresL1 but would also be the answer for a header id such as chkSystemInfo; known fields
// therefore carry their section in their own entry and the catalogue reads it from there.
std::string section_of(const std::string& id) {
  if (id.starts_with("chkBuyer")) return "buyer";
  if (id.starts_with("chkThird")) return "third";
  if (id.starts_with("chkAuth")) return "auth";
  if (id.starts_with("chkFa") || id.starts_with("chkFooter") || id.starts_with("chkAttachment")) return "invoice";
  return "seller";
}

// The cast to unsigned char is required: std::tolower is undefined for a negative value, which a
// plain char above 127 can be. It works byte by byte, which suffices for the ASCII ids passed in.
std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// The first member of each pair is the key used as "section" in the field descriptions, so the two
// must be spelled alike. The catalogue also uses a section "items" for the row columns, which has
// no entry in this list.
const std::vector<SectionSpec>& FORM_SECTIONS() {
  static const std::vector<SectionSpec> SECTIONS = {{"header", "1. Nagłówek"},      {"seller", "2. Sprzedawca"},
                                                    {"buyer", "3. Nabywca"},        {"third", "4. Podmiot trzeci"},
                                                    {"auth", "5. Podmiot upowazniony"}, {"invoice", "6. Dane faktury"}};
  return SECTIONS;
}

// The table is built on the first call, and C++ makes that initialisation happen once even when
// threads call together. Nothing changes it later, which is what lets known_field hand out
// pointers into it.
const std::vector<FieldDescription>& KNOWN_FIELDS() {
  static const std::vector<FieldDescription> FIELDS = make_known_fields();
  return FIELDS;
}

// Returns a pointer into the static table, valid for the rest of the program and not to be freed,
// or nullptr when the id is not in the table. An id with only a generic description, such as
// chkFaWZ, also gives nullptr.
const FieldDescription* known_field(std::string_view id) {
  // A linear scan. get_ref compares the stored string without copying it, and throws if an entry's
  // id is not a string.
  for (const auto& f : KNOWN_FIELDS())
    if (f["id"].get_ref<const std::string&>() == id) return &f;
  return nullptr;
}

// Mixes ids of three sources: header and party fields, invoice fields, and columns of the rows
// such as chkFaOpis. template_field_catalogue copies membership into its "mandatory" flag, so an
// id added here shows up there provided the catalogue lists it.
const std::vector<std::string>& MANDATORY_IDS() {
  static const std::vector<std::string> IDS = {
      "chkNIP",          "chkNazwa",         "chkAdresL1",           "chkBuyerNIP",         "chkBuyerName",
      "chkBuyerAdresL1", "chkKodFormularza", "chkWariantFormularza", "chkDataWytworzeniaFa", "chkSystemInfo",
      "chkFaNumerFa",    "chkFaDataFa",      "chkFaRodzajFa",        "chkFaOpis",           "chkFaIlosc",
      "chkFaCena",       "chkFaStawkaVAT",   "chkFaKwotaNetto",      "chkFaKwotaBrutto",    "chkFaJednostkaMiary"};
  return IDS;
}

// Pairs each column id with its short key, in the order the catalogue lists them; a sorted map
// would lose that order. Every id added here also needs a text in ITEM_LABELS of
// template_field_catalogue, where a missing one makes at() throw.
const std::vector<std::pair<std::string, std::string>>& ITEM_IDS() {
  static const std::vector<std::pair<std::string, std::string>> IDS = {
      {"chkFaOpis", "name"},           {"chkFaIlosc", "quantity"},   {"chkFaCena", "price"},
      {"chkFaStawkaVAT", "vat"},       {"chkFaKwotaNetto", "netAmount"}, {"chkFaKwotaBrutto", "grossAmount"},
      {"chkFaJednostkaMiary", "unit"}, {"chkFaGTU", "gtu"},          {"chkFaProcedury", "procedure"},
      {"chkFaPKWiU", "pkwiu"},         {"chkFaStanPrzed", "stanPrzed"}};
  return IDS;
}

// Item ids may have an entry in business_labels as well, as chkFaProcedury does, so this test is
// what keeps the catalogue from listing such an id a second time as an invoice field.
bool is_item_id(std::string_view id) {
  const auto& ids = ITEM_IDS();
  return std::any_of(ids.begin(), ids.end(), [&](const auto& p) { return p.first == id; });
}

// The set is a namespace-scope object, unlike the tables inside functions, so this must not be
// called from a static initialiser of another source file, which may run before the set is built.
bool is_block_or_group_id(std::string_view id) { return BLOCK_AND_GROUP_IDS.contains(id); }

// Answers from the label table alone: a result does not mean that the id has a field, and it may
// be a block such as chkFaZamowienie. An unknown id gives nullopt, and a found label is returned
// as a copy.
std::optional<std::string> invoice_business_label(std::string_view id) {
  const auto it = business_labels().find(id);
  if (it == business_labels().end()) return std::nullopt;
  return it->second;
}

// Returns zero, one or two descriptions for an id outside KNOWN_FIELDS. Correspondence addresses
// are tried first, then the ids that have both a spec and a label. An empty list means the id has
// no generic field, and the catalogue uses exactly that as its test.
std::vector<FieldDescription> generic_fields(const std::string& id) {
  const std::string section = section_of(id);
  if (const auto koresp = correspondence_labels().find(id); koresp != correspondence_labels().end()) {
    json f = field("", section.c_str(), "", "text", koresp->second);
    f["id"] = id;
    // The id keeps its upper and lower case here, giving extra__chkBuyerAdresKorespL1, while the
    // names built further down are in lower case. Code that maps a posted name back to its id has
    // to respect the difference.
    f["name"] = "extra__" + id;
    return {f};
  }
  const auto spec = generic_specs().find(id);
  const auto label = invoice_business_label(id);
  // Leaving here for ids without a spec also protects the substr(3) below, which throws on a text
  // shorter than three characters: the ids that get past are keys of generic_specs, and those
  // begin with "chk".
  if (spec == generic_specs().end() || !label || section != "invoice") return {};
  json first = field("", "invoice", "", spec->second.kind, "");
  first["id"] = id;
  // Drops "chk" and lowers the rest: chkFaSkonto becomes invoice_opt__faskonto, and its second
  // field below becomes invoice_opt__faskonto_wysokosc.
  first["name"] = "invoice_opt__" + lower(id.substr(3));
  first["label"] = spec->second.first_label ? spec->second.first_label : *label;
  if (spec->second.placeholder) first["placeholder"] = spec->second.placeholder;
  if (!spec->second.second_suffix) return {first};
  // The second field starts as a copy, so it shares the id, section and kind; only name and label
  // differ. Both descriptions thus carry the same id, and the name is what tells them apart.
  json second = first;
  // The example text belongs to the first value only: "np. zaplata w ciagu 7 dni" suits the
  // conditions of Skonto, not its amount. Erasing is harmless when no placeholder was set, as with
  // chkFaDodatkowyOpis.
  second.erase("placeholder");
  second["name"] = first["name"].get<std::string>() + spec->second.second_suffix;
  second["label"] = spec->second.second_label;
  // DodatkowyOpis reads key, then value; Skonto conditions, then the amount.
  if (id == "chkFaDodatkowyOpis") return {second, first};
  return {first, second};
}

// Builds a new array on each call, in five passes: known fields, row columns, blocks and groups,
// labelled ids with a generic field, correspondence addresses. An id with two generic fields still
// gets a single entry, because the catalogue lists ids and not form names.
json template_field_catalogue() {
  json out = json::array();
  // PROFILE_PARENT_IDS goes from parent to children; this turns it round so that add() finds the
  // parent of an id directly. Were a child listed under two parents, the later one would win.
  std::map<std::string, std::string> parent_of;
  for (const auto& [parent, children] : PROFILE_PARENT_IDS())
    for (const auto& child : children) parent_of[child] = parent;
  const std::set<std::string> mandatory(MANDATORY_IDS().begin(), MANDATORY_IDS().end());
  // The optional keys mandatory, never_required and parent are written only when they apply, so a
  // reader must test for their presence. The first two do not exclude each other: chkBuyerNIP is
  // in MANDATORY_IDS and is also named below, so its entry carries both.
  auto add = [&](const std::string& id, const std::string& label, const std::string& section, const char* role) {
    json entry = {{"id", id}, {"label", label}, {"section", section}, {"role", role}};
    if (mandatory.contains(id)) entry["mandatory"] = true;
    // role is a const char*, so it is wrapped in a string_view to compare the text; a bare ==
    // would compare addresses.
    if (id == "chkBuyerNIP" || id == "chkFaDoZaplaty" || id == "chkFaSuma" || std::string_view(role) == "block")
      entry["never_required"] = true;
    if (const auto p = parent_of.find(id); p != parent_of.end()) entry["parent"] = p->second;
    out.push_back(std::move(entry));
  };
  for (const auto& f : KNOWN_FIELDS()) add(f["id"], f["label"], f["section"], "field");
  static const std::map<std::string, const char*> ITEM_LABELS = {
      {"chkFaOpis", "Nazwa towaru/uslugi"}, {"chkFaIlosc", "Ilosc"},         {"chkFaCena", "Cena netto"},
      {"chkFaStawkaVAT", "Stawka VAT"},     {"chkFaKwotaNetto", "Wartosc netto"}, {"chkFaKwotaBrutto", "Wartosc brutto"},
      {"chkFaJednostkaMiary", "Jednostka miary"}, {"chkFaGTU", "GTU"},        {"chkFaProcedury", "Procedury"},
      {"chkFaPKWiU", "PKWiU"},              {"chkFaStanPrzed", "StanPrzed (stan przed korekta)"}};
  for (const auto& [id, key] : ITEM_IDS()) add(id, ITEM_LABELS.at(id), "items", "item");
  // These two groups are the ids of BLOCK_AND_GROUP_IDS that have no text in business_labels.
  // Without this table the value_or below would show the raw id as their label.
  static const std::map<std::string, const char*> GROUP_LABELS = {
      {"chkFaPodmiot1K", "Podmiot1K (sprzedawca na fakturze korygowanej)"},
      {"chkFaPodmiot2K", "Podmiot2K (nabywca na fakturze korygowanej)"}};
  // A std::set iterates in sorted order, so the blocks come out by id and not in the order they
  // are written in the set.
  for (const auto& id : BLOCK_AND_GROUP_IDS) {
    const auto group = GROUP_LABELS.find(id);
    add(id, group != GROUP_LABELS.end() ? group->second : invoice_business_label(id).value_or(id), "invoice", "block");
  }
  // Adds only what the earlier passes left out: chkFaP13_1 is skipped as known, chkFaProcedury as
  // a column, chkFaAdnotacje as a block and chkFaP21 for want of a generic field, while chkFaWZ
  // passes. The section can be fixed as "invoice" because generic_fields gives labelled ids a
  // field in no other section.
  for (const auto& [id, label] : business_labels())
    if (!known_field(id) && !is_item_id(id) && !is_block_or_group_id(id) && !generic_fields(id).empty())
      add(id, label, "invoice", "field");
  for (const auto& [id, label] : correspondence_labels()) add(id, label, section_of(id), "field");
  return out;
}

}  // namespace issue
