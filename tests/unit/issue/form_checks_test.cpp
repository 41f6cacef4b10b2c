// The checks of a posted issue form: a table of forms, each with the messages it gets, and the
// normalised values and clean block lists of the forms that pass.
#include <gtest/gtest.h>

#include <functional>

#include "issue_fixture.h"

namespace {

using nlohmann::json;
using issue::PostedForm;
using namespace issuetest;

// Block fields of the form hold JSON as text, so the entries are dumped to a string. In a braced
// entry, pairs that each begin with a string become an object; a bare string stays a string, which
// allows an entry of the wrong kind.
std::string rows(std::initializer_list<json> entries) { return json(entries).dump(); }

// A correction that passes: the valid form plus the three fields a correction requires. The type
// is given in mixed case on purpose, as upper and lower case are both accepted.
PostedForm correction() {
  PostedForm form = valid_form();
  form["invoice_type"] = "Kor";
  form["corrected_invoice_number"] = "FV/2026/0001";
  form["corrected_invoice_date"] = "2026-03-01";
  form["correction_reason"] = "Zwrot towaru";
  return form;
}

struct Case {
  const char* name;
  // Edits a form made freshly for the case, so no case sees the changes of another.
  std::function<void(PostedForm&)> change;
  // Compared as a whole list: number, wording and order of the messages all count.
  std::vector<std::string> messages;
  // A function and not a finished form, so each case builds its own. It comes last with a default
  // so that rows can leave it out; cases about corrections pass correction instead.
  std::function<PostedForm()> base = valid_form;
};

TEST(FormChecks, EachProblemGetsItsMessage) {
  const std::string long_rate = "4,3215";
  // Some rows come in pairs around a rule. A settlement of -5 is a format error, while 0 is well
  // formed and fails on its size. A minus in amount_due passes for a correction. Five decimals in
  // a rate pass and seven fail, the limit being six. The currency is given as "eur" and appears in
  // upper case in the message.
  const std::vector<Case> cases = {
      {"valid", [](PostedForm&) {}, {}},
      {"no number", [](PostedForm& f) { f["invoice_number"] = "  "; },
       {"Numer faktury jest wymagany."}},
      {"no issue date", [](PostedForm& f) { f.erase("issue_date"); },
       {"Data wystawienia jest wymagana."}},
      {"issue date tomorrow", [](PostedForm& f) { f["issue_date"] = "2026-04-16"; },
       {"Data wystawienia nie moze byc z przyszlosci."}},
      {"issue date month 13", [](PostedForm& f) { f["issue_date"] = "2025-13-01"; },
       {"Data wystawienia ma nieprawidlowy format (YYYY-MM-DD)."}},
      {"issue date 30 February", [](PostedForm& f) { f["issue_date"] = "2026-02-30"; },
       {"Data wystawienia ma nieprawidlowy format (YYYY-MM-DD)."}},
      {"no type", [](PostedForm& f) { f["invoice_type"] = ""; },
       {"Rodzaj faktury jest wymagany."}},
      {"settlement -5", [](PostedForm& f) { f["amount_settlement"] = "-5"; },
       {"Pole amount_settlement ma nieprawidlowy format liczby (maks. 2 miejsca po przecinku)."}},
      {"settlement 0", [](PostedForm& f) { f["amount_settlement"] = "0"; },
       {"Pole amount_settlement musi byc wieksze od 0."}},
      {"due three decimals", [](PostedForm& f) { f["amount_due"] = "1.234"; },
       {"Pole amount_due ma nieprawidlowy format liczby (maks. 2 miejsca po przecinku)."}},
      {"correction due -12.30", [](PostedForm& f) { f["amount_due"] = "-12.30"; }, {}, correction},
      {"EUR without a rate", [](PostedForm& f) { f["currency"] = "eur"; },
       {"Waluta EUR: podaj kurs waluty (KursWaluty) — jest wymagany dla walut innych niz PLN."}},
      {"EUR with five decimals", [](PostedForm& f) { f["currency"] = "EUR"; f["exchange_rate"] = "4,32151"; }, {}},
      {"seven decimals", [](PostedForm& f) { f["currency"] = "EUR"; f["exchange_rate"] = "4.3215123"; },
       {"Kurs waluty (KursWaluty) ma nieprawidlowy format (liczba, maks. 6 miejsc po przecinku)."}},
      {"rate 0", [](PostedForm& f) { f["exchange_rate"] = "0,000"; }, {"Kurs waluty (KursWaluty) musi byc wiekszy od 0."}},
      {"required blank", [](PostedForm& f) { f["seller_name"] = " "; f.erase("buyer_address_line1"); },
       {"Pole wymagane jest puste: Nazwa (Sprzedawca)", "Pole wymagane jest puste: Adres - linia 1 (Nabywca)"}},
      {"NIPs", [](PostedForm& f) { f["nip_seller"] = "526-587-76-35"; f["buyer_nip"] = "7740001455"; },
       {"Bledny numer NIP sprzedawcy (wymagane 10 cyfr).", "Bledny numer NIP nabywcy (nieprawidlowa cyfra kontrolna)."}},
      {"correction without its data",
       [](PostedForm& f) {
         // Erasing the three required fields undoes what correction() added, while the type stays
         // a correction. Together with the four bad values below this gives seven messages from
         // one form: the checks carry on after a problem.
         f.erase("corrected_invoice_number");
         f.erase("corrected_invoice_date");
         f.erase("correction_reason");
         f["correction_type"] = "4";
         // Refused because of its lower-case part; the same number with ABCDEF in that place
         // passes in PassingFormsAreNormalised.
         f["corrected_invoice_ksef_number"] = "5265877635-20260101-abcdef-ABCDEF-01";
         // One number too short and one too long; both get the message about ten digits.
         f["corrected_seller_nip"] = "123";
         f["corrected_buyer_nip"] = "12345678901";
       },
       {"Korekta wymaga: Numer faktury korygowanej (NrFaKorygowanej).",
        "Korekta wymaga: Data wystawienia faktury korygowanej (DataWystFaKorygowanej).",
        "Korekta wymaga: Przyczyna korekty (PrzyczynaKorekty).", "TypKorekty musi miec wartosc 1, 2 lub 3.",
        "Numer KSeF faktury korygowanej ma nieprawidlowy format (TNumerKSeF).",
        "Korekta sprzedawcy (Podmiot1K): NIP musi miec 10 cyfr.", "Korekta nabywcy (Podmiot2K): NIP musi miec 10 cyfr."},
       correction},
      {"charges", [](PostedForm& f) {
         // The messages number the entries as posted. Entry 1 is good, 2 is not a number, 3 is
         // zero and 4 lacks its reason. Entry 5 is blank in both fields and entry 6 is not an
         // object; these two are passed over without a message.
         f["charges_data"] = rows({{{"amount", "10,5"}, {"reason", "Transport"}}, {{"amount", "abc"}, {"reason", "x"}},
                                   {{"amount", "0"}, {"reason", "y"}}, {{"amount", "5"}, {"reason", ""}},
                                   {{"amount", ""}, {"reason", " "}}, "not a map"});
         // Valid JSON but not a list, so it gets an ordinary message beside the others. Text that
         // is not JSON at all ends the check at once, as the next test shows.
         f["deductions_data"] = "{}";
         f["charges_sum"] = "1,2,3";
       },
       {"Obciazenie 2: kwota ma nieprawidlowy format (maks. 2 miejsca po przecinku).",
        "Obciazenie 3: kwota musi byc wieksza od 0.", "Obciazenie 4: pole Powod jest wymagane (XSD).",
        "Odliczenie: nieprawidlowy format danych.", "Suma obciazen: nieprawidlowy format liczby."}},
      {"101 charges", [](PostedForm& f) {
         // Each entry is valid by itself, so the count, one above the limit of 100, is the only
         // problem, and it gives one message rather than one per entry.
         json many = json::array();
         for (int i = 0; i < 101; ++i) many.push_back({{"amount", "1"}, {"reason", "r"}});
         f["charges_data"] = many.dump();
       },
       {"Obciazenie: maksymalnie 100 pozycji (wg XSD)."}},
      {"order, advances and their formats", [](PostedForm& f) {
         // One row with two bad values gets two messages: three decimals in the net value and a
         // quantity that is not a number.
         f["order_items_data"] = rows({{{"description", "A"}, {"net_value", "1.234"}, {"quantity", "x"}}});
         f["order_total_value"] = "abc";
         f["advance_invoices_data"] = rows({{{"ksef_number", "5265877635-20260101-abcdef-ABCDEF-01"}}});
         // The first entry has a date and no amount, the second an amount and no date, so each
         // shows one of the two requirements.
         f["partial_advances_data"] = rows({{{"date", "2026-03-01"}, {"amount", ""}}, {{"amount", "5"}}});
       },
       {"Zamowienie poz. 1: wartosc netto ma nieprawidlowy format.", "Zamowienie poz. 1: ilosc ma nieprawidlowy format.",
        "Zamowienie: Wartosc zamowienia ma nieprawidlowy format.",
        "Faktura zaliczkowa 1: numer KSeF ma nieprawidlowy format (TNumerKSeF).",
        "Zaliczka czesciowa 1: kwota ma nieprawidlowy format (P_15Z).",
        "Zaliczka czesciowa 2: brak daty platnosci (P_6Z)."}},
      {"not JSON blocks", [](PostedForm& f) { f["order_items_data"] = "[{"; f["advance_invoices_data"] = "{]"; },
       {"Nieprawidlowe dane: order_items_data.", "Nieprawidlowe dane: advance_invoices_data."}},
      {"ROZ without advances", [](PostedForm& f) { f["invoice_type"] = "Roz"; },
       {"Faktura rozliczeniowa (ROZ) wymaga wskazania co najmniej jednej faktury zaliczkowej (FakturaZaliczkowa). "
        "Dodaj sekcje \"Faktura zaliczkowa\" w szablonie i podaj numery."}},
      {"ZAL without an order", [](PostedForm& f) { f["invoice_type"] = "zaliczka"; },
       {"Faktura zaliczkowa (ZAL) wymaga danych zamowienia (Zamowienie). Dodaj sekcje \"Zamowienie\" w szablonie i "
        "uzupelnij pozycje."}},
      {"no rows", [](PostedForm& f) { f["items_data"] = "[]"; }, {"Brak pozycji faktury."}},
      {"rows", [](PostedForm& f) {
         // The key is removed, not blanked, to reach the check for a missing field.
         json no_unit = row("Bez jednostki", "1", "1");
         no_unit.erase("unit");
         // One fault per row, numbered by position. Row 1 has no name and gets two messages. Rows
         // 10 and 11 pass, since "0 wdt" and "ZW" are recognised whatever their case, which is why
         // the expected numbers jump from 9 to 12.
         f["items_data"] = rows({row("", "1", "10"), row("Zero", "1", "0,00"), row("Grosze", "1", "1.005"),
                                 row("Ilość", "1.255", "1"), row("Brak", "0", "1"), row("Ujemna", "-1", "1"), no_unit,
                                 [] { json r = row("Rabat", "1", "1"); r["discount"] = "150"; return r; }(),
                                 row("Stawka", "1", "1", "17"), row("WDT", "1", "1", "0 wdt"), row("Zw", "1", "1", "ZW"),
                                 row("Litery", "dwa", "1"), row("Cena ujemna", "1", "-5"), row("Cena słownie", "1", "dziesięć")});
       },
       {"Pozycja 1: uzupelnij nazwe i cene.", "Pozycja 1: brak pola name.", "Pozycja 2: cena nie moze byc rowna 0.",
        "Pozycja 3: cena moze miec maks. 2 miejsca po przecinku.", "Pozycja 4: ilosc moze miec maks. 2 miejsca po przecinku.",
        "Pozycja 5: ilosc musi byc wieksza od 0.", "Pozycja 6: ilosc nie moze byc ujemna (tylko w korekcie).",
        "Pozycja 7: brak pola unit.", "Pozycja 8: rabat musi byc liczba od 0 do 100 (%).",
        "Pozycja 9: nieznana stawka VAT \"17\" (dozwolone: 23, 22, 8, 7, 5, 4, 3, 0, 0 KR, 0 WDT, 0 EX, zw, np I, np II, "
        "oo).",
        "Pozycja 12: ilosc musi byc liczba, np. 12,50.", "Pozycja 13: cena nie moze byc ujemna (tylko w korekcie).",
        "Pozycja 14: cena musi byc liczba, np. 12,50."}},
      {"correction rows", [](PostedForm& f) {
         // In a correction the negative price of the first row is accepted, but a quantity of 0 is
         // still refused.
         f["items_data"] = rows({row("Zwrot", "1", "-10"), row("Zero", "0", "5")});
       },
       {"Pozycja 2: ilosc nie moze byc rowna 0 dla korekty."}, correction},
  };
  for (const auto& c : cases) {
    PostedForm form = c.base();
    c.change(form);
    const issue::IssueFormCheck result = check(form);
    // These cases must all get through to the collected messages; an early error would leave that
    // list empty and hide the real cause.
    EXPECT_TRUE(result.early_error.empty()) << c.name;
    EXPECT_EQ(result.messages, c.messages) << c.name;
    // Targets and messages run in parallel, so the entry at one index belongs to the message at
    // the same index.
    EXPECT_EQ(result.targets.size(), result.messages.size()) << c.name;
  }
}

TEST(FormChecks, RowsOrSettlementThatAreNotJsonStopAtOnce) {
  for (const auto& [field, error] : std::vector<std::pair<std::string, std::string>>{
           {"items_data", "Nieprawidlowe items_data."},
           {"charges_data", "Nieprawidlowe charges_data."},
           {"deductions_data", "Nieprawidlowe deductions_data."}}) {
    PostedForm form = valid_form();
    // A second problem is planted so that the test can show that its message is not given once the
    // check has stopped.
    form["invoice_number"] = "";
    // Cut off in the middle of an object, so it cannot be parsed.
    form[field] = "[{\"name\": ";
    const issue::IssueFormCheck result = check(form);
    EXPECT_EQ(result.early_error, error);
    EXPECT_TRUE(result.messages.empty()) << "no other message with " << field;
    // The message list is empty here and the form has still not passed: a caller must ask passed()
    // and not just look for messages.
    EXPECT_FALSE(result.passed());
  }
}

TEST(FormChecks, PassingFormsAreNormalised) {
  PostedForm form = valid_form();
  form["amount_settlement"] = "12,50";
  // Loses its outer spaces and gets a dot for the comma, giving 4.32151.
  form["exchange_rate"] = " 4,32151 ";
  form["currency"] = "EUR";
  // The second charge is blank in both fields and is dropped, so one remains in the result.
  form["charges_data"] = rows({{{"amount", "10,5"}, {"reason", " Transport "}}, {{"amount", ""}, {"reason", ""}}});
  // A minus is accepted in this sum, while amount_settlement refuses one.
  form["deductions_sum"] = "-3,10";
  form["order_items_data"] =
      rows({{{"description", " Zamówienie "}, {"quantity", "2"}, {"net_value", "100,00"}, {"stanPrzed", "on"}},
            {{"description", ""}, {"quantity", ""}, {"net_value", ""}}});
  // An advance with a KSeF number keeps only that, and its own number ZAL/1 is dropped. Without
  // one, the number is kept, trimmed.
  form["advance_invoices_data"] =
      rows({{{"ksef_number", "5265877635-20260101-ABCDEF-ABCDEF-01"}, {"number", "ZAL/1"}}, {{"number", " ZAL/2 "}}});
  form["partial_advances_data"] = rows({{{"date", "2026-03-01"}, {"amount", "50,5"}, {"exchange_rate", "4,1"}}});
  const issue::IssueFormCheck result = check(form);
  // A form stopped by an early error has no messages, so front() may be called only after the
  // check for an empty list.
  ASSERT_TRUE(result.passed()) << (result.messages.empty() ? "" : result.messages.front());
  EXPECT_EQ(result.form.at("invoice_number"), "FV/2026/0043");
  EXPECT_EQ(result.form.at("amount_settlement"), "12.50");
  EXPECT_EQ(result.form.at("exchange_rate"), "4.32151");
  EXPECT_EQ(result.kind, "VAT");
  EXPECT_FALSE(result.correction);
  EXPECT_EQ(result.charges, json::parse(R"([{"amount": "10.5", "reason": "Transport"}])"));
  EXPECT_EQ(result.deductions_sum, "-3.10");
  // This test posts no order total, and the result is 0.00, not the 100.00 of its one remaining
  // row.
  EXPECT_EQ(result.order["total_value"], "0.00");
  EXPECT_EQ(result.order["items"].size(), 1u);
  EXPECT_EQ(result.order["items"][0]["description"], "Zamówienie");
  EXPECT_EQ(result.order["items"][0]["net_value"], "100.00");
  // The posted stanPrzed with the value "on" becomes the number 1 under the name stan_przed.
  EXPECT_EQ(result.order["items"][0]["stan_przed"], 1);
  EXPECT_EQ(result.advance_invoices,
            json::parse(R"([{"ksef_number": "5265877635-20260101-ABCDEF-ABCDEF-01"}, {"number": "ZAL/2"}])"));
  EXPECT_EQ(result.partial_advances,
            json::parse(R"([{"date": "2026-03-01", "amount": "50.5", "exchange_rate": "4.1"}])"));
}

TEST(FormChecks, MessagesPointAtTheirFields) {
  PostedForm form = valid_form();
  form["invoice_number"] = "";
  // Row targets count from 1. The first row is good; the second has no name, which gives two
  // messages and so the same target twice.
  form["items_data"] = rows({row("A", "1", "1"), row("", "1", "1")});
  const issue::IssueFormCheck result = check(form);
  // The empty number gets its own message only, not a second "required" one beside it.
  EXPECT_EQ(result.targets, (std::vector<std::string>{"invoice_number", "item:2", "item:2"}));
}

}  // namespace
