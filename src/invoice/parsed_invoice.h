// The record read from one FA(3) invoice document for display and printing: header data,
// parties, line items with derived values, VAT groups and totals, payment, correction,
// settlement, order, transaction conditions, advances, attachments, footer, codes already
// turned into Polish labels, and the leaves the reader did not read (`uncovered`).
// Fields keep the order and names of the record's keys; an absent value is empty text.
#pragma once
#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace invoice {

using TextPairs = std::vector<std::pair<std::string, std::string>>;

struct Kontakt {
  std::string email;
  std::string telefon;
};

// Seller (Podmiot1) or buyer (Podmiot2); `id_nabywcy` is read for the buyer only.
struct PartyRecord {
  std::string nazwa, nip, regon, krs, bdo, nr_eori, prefiks_podatnika;
  std::string adres_l1, adres_l2, kod_kraju, gln;
  std::string adres_koresp_l1, adres_koresp_l2, adres_koresp_kod_kraju;
  std::string kod_ue, nr_vat_ue, nr_id, jst, gv, nr_klienta, brak_id;
  std::vector<Kontakt> kontakty;
  std::string id_nabywcy;
};

struct ThirdPartyRecord {
  std::string nazwa, nip, kod_ue, nr_vat_ue, nr_id, brak_id, nr_eori;
  std::string adres_l1, adres_l2, kod_kraju, gln;
  std::string adres_koresp_l1, adres_koresp_l2, adres_koresp_kod_kraju;
  std::string id_nabywcy, rola, udzial, nr_klienta;
  std::vector<Kontakt> kontakty;
};

struct LineRecord {
  int lp = 0;  // position counted from 1 in document order
  bool stan_przed = false;
  std::string nazwa, ilosc, jednostka, cena_jedn, wartosc_netto, wartosc_brutto, stawka_vat,
      kwota_vat, rabat, data_dostawy, indeks, gtin, pkwiu, cn, pkob, kwota_akcyzy, gtu, procedura,
      kurs_waluty, p12_xii, p12_zal_15, uu_id;
  // What the line itself states, as stored (empty when absent), beside the derived values
  // above that fill its gaps: a print tells the invoice's own values from computed ones.
  std::string p9a, p9b, p12;
  bool netto_stated = false;  // P_11NettoZ or P_11 is a number
  bool vat_stated = false;    // P_11Vat or P_11VatZ is a number
};

struct VatGroup {
  std::string stawka, netto, vat;
  std::string vat_odliczenie;  // VAT converted to PLN; empty when the invoice has none
};

struct Sumy {
  std::string netto = "0.00", vat = "0.00", brutto = "0.00";
};

struct DodatkowyOpis {
  std::string nr, klucz, wartosc;
};

struct ZaplataCzesciowa {
  std::string kwota, data, forma, opis;
};

struct TerminPlatnosci {
  std::string termin, kwota, forma, opis;
};

struct RachunekBankowy {
  std::string nr, nazwa_banku, swift, opis;
};

struct PaymentRecord {
  std::string zaplacono, data_zaplaty;
  std::vector<ZaplataCzesciowa> zaplaty_czesciowe;
  std::vector<TerminPlatnosci> terminy;
  std::string termin, forma, znacznik_zc;
  std::vector<RachunekBankowy> rachunki;
  std::string rachunek, link, opis;
  std::string split_payment, mechanizm_podzielonej, zaliczka;
};

struct DaneFaKorygowanej {
  std::string nr_faktury, data_faktury, nr_ksef;
  bool poza_ksef = false;
  std::string nip_sprzedawcy;
};

struct CorrectionRecord {
  std::string przyczyna, typ, p15zk, okres, nr_fa_korygowany;
  std::vector<DaneFaKorygowanej> dane;
};

struct KwotaOpis {
  std::string kwota, opis;
};

struct SettlementRecord {
  std::vector<KwotaOpis> obciazenia, odliczenia;
  std::string suma_obciazen, suma_odliczen, do_rozliczenia, do_zaplaty;
};

struct ZamowienieWiersz {
  std::string nr, nazwa, jednostka, ilosc, cena_netto, netto, vat_kwota, stawka_vat;
  bool stan_przed = false;
};

struct OrderRecord {
  std::string wartosc;
  std::vector<ZamowienieWiersz> wiersze;
};

struct NrData {
  std::string nr, data;
};

struct ConditionsRecord {
  std::string opis, posrednik, warunki_dostawy;
  std::vector<NrData> zamowienia, umowy;
  std::vector<std::string> nr_partii;
  TextPairs transport;  // (label, value) in document order
};

struct FakturaZaliczkowa {
  std::string nr_ksef, nr_faktury;
};

struct ZaliczkaCzesciowa {
  std::string data, kwota, kurs;
};

struct AttachmentTable {
  std::string opis;
  TextPairs meta;
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> suma;
};

struct AttachmentBlock {
  std::string naglowek;
  TextPairs meta;
  std::vector<AttachmentTable> tabele;
};

struct Rejestr {
  std::string pelna_nazwa, krs, regon, bdo;
};

// A leaf with text that the reader did not read, so that prints can still show it.
struct UncoveredEntry {
  std::string tag;    // local name
  std::string path;   // local names from the document element, e.g. "Faktura/Fa/P_1M"
  std::string label;  // a Polish label, else the path
  std::string value;  // trimmed text
};

struct ParsedInvoice {
  std::shared_ptr<xmlDoc> xml_root;  // the parsed document itself
  std::string numer, data_wystawienia, miejsce_wystawienia, data_sprzedazy, okres_od, okres_do;
  std::string kod_waluty = "PLN";
  std::string rodzaj_faktury, fp, tp, typ_faktury, nip_zleceniodawcy, data_dostawy, kurs_waluty_z;
  std::string data_wytworzenia_fa, system_info;
  std::string uwagi, adnotacje_p17, adnotacje_p18, adnotacje_p18a;
  std::string p19, p19a, p19b, p19c, p19n, p22, p22n, p23;
  std::string p_marzy, p_marzy_n, p_marzy_2, p_marzy_3_1, p_marzy_3_2, p_marzy_3_3;
  std::vector<DodatkowyOpis> dodatkowy_opis_items;
  std::vector<std::string> numery_wz;
  PartyRecord sprzedawca;
  PartyRecord nabywca;
  std::vector<ThirdPartyRecord> podmioty3;
  std::vector<LineRecord> pozycje;
  bool ma_stan_przed = false;
  std::vector<VatGroup> vat_stawki;
  Sumy sumy;
  PaymentRecord platnosc;
  std::optional<CorrectionRecord> korekta;        // nullopt: the empty map
  std::optional<SettlementRecord> rozliczenie;
  std::optional<OrderRecord> zamowienie;
  std::optional<ConditionsRecord> warunki_transakcji;
  std::vector<FakturaZaliczkowa> faktury_zaliczkowe;
  std::vector<ZaliczkaCzesciowa> zaliczki_czesciowe;
  std::vector<AttachmentBlock> zalacznik;
  std::vector<Rejestr> rejestry;
  std::vector<std::string> stopka_informacje;
  std::vector<UncoveredEntry> uncovered;
};

struct InvoiceParseResult {
  std::optional<ParsedInvoice> invoice;  // set on success
  std::string error;                     // "Błąd parsowania XML: ..." when not well-formed
};

// Reads one FA(3) document. Only text that is not well-formed XML is an error; missing
// elements give empty values or defaults. Keeps no state between calls.
InvoiceParseResult parse_xml_invoice(std::string_view xml_data);

}  // namespace invoice
