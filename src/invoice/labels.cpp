/*
 * Turns codes and element names into Polish labels by scanning small constant tables. The four
 * public functions differ only in their table and in what a miss gives: an empty view, or the key
 * itself as a new string.
 */
#include "invoice/labels.h"

#include <utility>

namespace invoice {

namespace {

using Label = std::pair<std::string_view, std::string_view>;

// Compares whole keys, case included, so "1" does not match "10". The first match wins, and N is
// deduced from the table, so a new row needs no other change.
template <size_t N>
std::string_view find_label(const Label (&table)[N], std::string_view key) {
  for (const auto& [code, label] : table)
    if (code == key) return label;
  // The empty view stands for "not found", so no table may hold an empty label.
  return {};
}

constexpr Label ROLES[] = {
    {"1", "Faktor"},
    {"2", "Odbiorca"},
    {"3", "Pierwotny sprzedawca"},
    {"4", "Przedstawiciel podatkowy"},
    {"5", "Dostawca"},
    {"6", "Nadrzedny podmiot"},
    {"7", "Wystawca na zlecenie"},
    {"8", "Dodatkowy nabywca"},
    {"9", "Organ egzekucyjny"},
    {"10", "Podmiot prowadzacy dzialalnosc"},
    {"11", "Inny"},
};

constexpr Label PAYMENT_FORMS[] = {
    {"1", "Gotówka"}, {"2", "Karta"},   {"3", "Bon"},     {"4", "Czek"},
    {"5", "Kredyt"},  {"6", "Przelew"}, {"7", "Mobilna"},
};

// Keys are bare element names without their parent, so AdresL1 gets the same label wherever it
// stands.
constexpr Label TRANSPORT[] = {
    {"RodzajTransportu", "Rodzaj transportu"},
    {"OpisLadunku", "Opis ladunku"},
    {"DataGodzRozpoczeciaTransportu", "Rozpoczecie transportu"},
    {"DataGodzZakonczeniaTransportu", "Zakonczenie transportu"},
    {"OpisTransportu", "Opis transportu"},
    {"Przewoznik", "Przewoznik"},
    {"WysylkaZ", "Wysylka z"},
    {"WysylkaDo", "Wysylka do"},
    {"PrzezPunktPosredni", "Punkt posredni"},
    {"AdresL1", "Adres"},
    {"AdresL2", "Adres (cd.)"},
    {"KodKraju", "Kraj"},
    {"GLN", "GLN"},
};

constexpr Label UNCOVERED[] = {
    {"JST", "Nabywca: jednostka samorządu terytorialnego"},
    {"GV", "Nabywca: członek grupy VAT"},
    {"P_12_XII", "Pozycja: procedura OSS (P_12_XII)"},
    {"NrKSeFN", "Korekta: faktura pierwotna poza KSeF"},
    {"DataWytworzeniaFa", "Data wytworzenia faktury"},
    {"SystemInfo", "System wystawiający"},
    {"P_1M", "Miejsce wystawienia"},
};

}  // namespace

// The view points at a string literal, so it stays valid for the whole run.
std::string_view role_label(std::string_view code) { return find_label(ROLES, code); }

// Returns a string because the fallback is the caller's own text, which a view could outlive: "6"
// gives "Przelew", while the unlisted "12" gives "12".
std::string payment_form_label(std::string_view code) {
  const std::string_view label = find_label(PAYMENT_FORMS, code);
  return std::string(label.empty() ? code : label);
}

std::string transport_label(std::string_view element) {
  const std::string_view label = find_label(TRANSPORT, element);
  return std::string(label.empty() ? element : label);
}

std::string_view uncovered_label(std::string_view element) {
  return find_label(UNCOVERED, element);
}

}  // namespace invoice
