// What the builder writes for particular draft values: parties, footer, annotations, rows,
// currency, payment, settlement, advances and the document's own form.
#include <gtest/gtest.h>

#include <regex>

#include "fa3/fa3_schema.h"
#include "fa3_fixture.h"
#include "invoice/parsed_invoice.h"

namespace {

using fa3_test::json;
using fa3_test::text_at;
using fa3_test::texts_at;

// Lays the changes over the base draft, builds the document and checks it against the schema, so
// each test that calls this also proves its document valid. The check is an EXPECT: after a
// failure the XML is still returned and the caller's own checks run. The default row is 100 net at
// 23 %, which makes a total of 123.00.
std::string build_with(const json& changes, std::vector<json> items = {fa3_test::item("Usługa", 1, 100, 23)}) {
  json draft = fa3_test::base_draft();
  for (const auto& [key, value] : changes.items()) draft[key] = value;
  const std::string xml = fa3_test::build(draft, items);
  const auto check = fa3::validate_fa3_xml(xml, fa3_test::schema_path());
  EXPECT_TRUE(check.valid) << check.error << "\n" << xml;
  return xml;
}

TEST(DocumentForm, DeclaresTheNamespaceOnceIndentsByTwoAndEndsWithALineFeed) {
  const std::string xml = build_with(json::object());
  // rfind with position 0 looks at the very start only, so this is a prefix test.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tns:Faktura xmlns:tns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\">\n", 0), 0u);
  EXPECT_NE(xml.find("\n  <tns:Naglowek>\n    <tns:KodFormularza kodSystemowy=\"FA (3)\" wersjaSchemy=\"1-0E\">FA</tns:KodFormularza>\n"), std::string::npos);
  // The one allowed declaration starts at offset 52, after the 39 characters of the first line and
  // the opening of the root tag. A search from 60 therefore finds only a repeated one.
  EXPECT_EQ(xml.find("xmlns", 60), std::string::npos);
  EXPECT_EQ(xml.back(), '\n');
  EXPECT_TRUE(xml.ends_with("\n</tns:Faktura>\n"));
  // regex_match must cover the whole text, so fractions of a second or a zone suffix would fail.
  EXPECT_TRUE(std::regex_match(text_at(xml, "Naglowek/DataWytworzeniaFa"), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")));
  EXPECT_EQ(text_at(xml, "Naglowek/SystemInfo"), "TAVIR-KSEF v1.0");
}

TEST(Parties, BuyerWithoutNipHasBrakIdAndNipsAreWrittenAsDigits) {
  const std::string xml = build_with({{"buyer_nip", ""}, {"nip_seller", "526-587-76-35"}});
  EXPECT_EQ(text_at(xml, "Podmiot2/DaneIdentyfikacyjne/BrakID"), "1");
  EXPECT_EQ(text_at(xml, "Podmiot2/DaneIdentyfikacyjne/NIP"), "<none>");
  EXPECT_EQ(text_at(xml, "Podmiot1/DaneIdentyfikacyjne/NIP"), "5265877635");
}

// The element is left out altogether when the draft has no number. JST and GV are separate flags:
// setting buyer_jst turns JST to 1 and leaves GV at 2, which stands for no.
TEST(Parties, NoCustomerNumberUnlessTheDraftHasOne) {
  EXPECT_EQ(text_at(build_with(json::object()), "Podmiot2/NrKlienta"), "<none>");
  const std::string xml = build_with({{"buyer_customer_number", "K-0042"}, {"buyer_jst", "1"}});
  EXPECT_EQ(text_at(xml, "Podmiot2/NrKlienta"), "K-0042");
  EXPECT_EQ(text_at(xml, "Podmiot2/JST"), "1");
  EXPECT_EQ(text_at(xml, "Podmiot2/GV"), "2");
}

// Spaces count towards the sixteen, so the cut falls right after "67" and loses " 890".
TEST(Parties, SellerPhoneIsCutToTheSchemasSixteenCharacters) {
  EXPECT_EQ(text_at(build_with({{"seller_phone", "+48 22 123 45 67 890"}}), "Podmiot1/DaneKontaktowe/Telefon"), "+48 22 123 45 67");
}

// Either a name or a NIP alone is enough for a Podmiot3. A missing role becomes 2, a code such as
// 5 is kept, and the number 12 falls back to 2 instead of being written as a description. Text
// that is no number goes to OpisRoli, with RolaInna set to 1.
TEST(Parties, ThirdPartyRoles) {
  const std::string named_only = build_with({{"third_name", "Odbiorca"}});
  EXPECT_EQ(text_at(named_only, "Podmiot3/DaneIdentyfikacyjne/BrakID"), "1");
  EXPECT_EQ(text_at(named_only, "Podmiot3/DaneIdentyfikacyjne/Nazwa"), "Odbiorca");
  EXPECT_EQ(text_at(named_only, "Podmiot3/Rola"), "2");
  EXPECT_EQ(text_at(named_only, "Podmiot3/Adres"), "<none>");
  EXPECT_EQ(text_at(build_with({{"third_name", "X"}, {"third_role", "5"}}), "Podmiot3/Rola"), "5");
  EXPECT_EQ(text_at(build_with({{"third_name", "X"}, {"third_role", "12"}}), "Podmiot3/Rola"), "2");
  const std::string own_role = build_with({{"third_nip", fa3_test::THIRD_NIP}, {"third_role", "Faktor"}});
  EXPECT_EQ(text_at(own_role, "Podmiot3/DaneIdentyfikacyjne/NIP"), fa3_test::THIRD_NIP);
  EXPECT_EQ(text_at(own_role, "Podmiot3/RolaInna"), "1");
  EXPECT_EQ(text_at(own_role, "Podmiot3/OpisRoli"), "Faktor");
}

// The schema wants a name and an address here, so gaps are filled: the name repeats the NIP as
// typed, dashes included, while the NIP element has digits only. The address becomes PL with "-",
// and the role defaults to 3.
TEST(Parties, AuthorisedPartyWithOnlyANip) {
  const std::string xml = build_with({{"auth_nip", "774-000-14-54"}});
  EXPECT_EQ(text_at(xml, "PodmiotUpowazniony/DaneIdentyfikacyjne/NIP"), "7740001454");
  EXPECT_EQ(text_at(xml, "PodmiotUpowazniony/DaneIdentyfikacyjne/Nazwa"), "774-000-14-54");
  EXPECT_EQ(text_at(xml, "PodmiotUpowazniony/Adres/KodKraju"), "PL");
  EXPECT_EQ(text_at(xml, "PodmiotUpowazniony/Adres/AdresL1"), "-");
  EXPECT_EQ(text_at(xml, "PodmiotUpowazniony/RolaPU"), "3");
}

// The two corrected parties treat a missing address differently: the seller gets the placeholder
// "(brak)", the buyer no Adres at all. When the KSeF number of the corrected invoice is known,
// NrKSeF is a marker of 1 and the number itself stands in NrKSeFFaKorygowanej.
TEST(Parties, CorrectedSellerKeepsItsNipAndACorrectedBuyerWithoutOneHasBrakId) {
  const std::string xml = build_with({{"invoice_type", "Kor"},
                                      {"corrected_invoice_number", "FV/2025/12/7"},
                                      {"corrected_invoice_date", "2025-12-10"},
                                      {"corrected_invoice_ksef_number", "5265877635-20251210-0123456789AB-C1"},
                                      {"corrected_seller_nip", fa3_test::SELLER_NIP},
                                      {"corrected_seller_name", "Kowalski (dawna nazwa)"},
                                      {"corrected_buyer_name", "Nowak (dawna nazwa)"}});
  EXPECT_EQ(text_at(xml, "Fa/Podmiot1K/DaneIdentyfikacyjne/NIP"), fa3_test::SELLER_NIP);
  EXPECT_EQ(text_at(xml, "Fa/Podmiot1K/Adres/AdresL1"), "(brak)");
  EXPECT_EQ(text_at(xml, "Fa/Podmiot2K/DaneIdentyfikacyjne/BrakID"), "1");
  EXPECT_EQ(text_at(xml, "Fa/Podmiot2K/Adres"), "<none>");
  EXPECT_EQ(text_at(xml, "Fa/DaneFaKorygowanej/NrKSeF"), "1");
  EXPECT_EQ(text_at(xml, "Fa/DaneFaKorygowanej/NrKSeFFaKorygowanej"), "5265877635-20251210-0123456789AB-C1");
}

// Without notes or a REGON there is no Stopka at all. The line break inside the notes must
// survive, the register entry takes its full name from the seller, and notes_1 wins over notes
// when both are filled.
TEST(Footer, TheUsersFooterTextAndTheRegisters) {
  EXPECT_EQ(text_at(build_with(json::object()), "Stopka"), "<none>");
  const std::string xml = build_with({{"notes", "Dziękujemy za zakupy.\nZapraszamy ponownie."}, {"seller_regon", "123456785"}});
  EXPECT_EQ(text_at(xml, "Stopka/Informacje/StopkaFaktury"), "Dziękujemy za zakupy.\nZapraszamy ponownie.");
  ASSERT_EQ(texts_at(xml, "Stopka/Rejestry").size(), 1u);
  EXPECT_EQ(text_at(xml, "Stopka/Rejestry/PelnaNazwa"), "Kowalski i Wspólnicy sp. z o.o.");
  EXPECT_EQ(text_at(xml, "Stopka/Rejestry/REGON"), "123456785");
  EXPECT_EQ(text_at(build_with({{"notes", "stara"}, {"notes_1", "nowa"}}), "Stopka/Informacje/StopkaFaktury"), "nowa");
}

// The schema allows one basis out of P_19A, P_19B and P_19C. The empty first one is passed over,
// the second is written, and the third is dropped although it has text.
TEST(Annotations, ExemptionWritesOnlyOneLegalBasis) {
  const std::string xml = build_with({{"p_19_tax_exemption", "1"},
                                      {"p_19a_exemption_basis", ""},
                                      {"p_19b_exemption_basis", "art. 132 dyrektywy"},
                                      {"p_19c_exemption_basis", "inna podstawa"}},
                                     {fa3_test::item("Usługa", 1, 100, 0, {{"vat_type", "zw"}})});
  EXPECT_EQ(text_at(xml, "Fa/Adnotacje/Zwolnienie/P_19"), "1");
  EXPECT_EQ(text_at(xml, "Fa/Adnotacje/Zwolnienie/P_19B"), "art. 132 dyrektywy");
  EXPECT_EQ(text_at(xml, "Fa/Adnotacje/Zwolnienie/P_19C"), "<none>");
}

// A flag counts as set for the value 1 alone, so "tak" and "3" both come out as 2, meaning no. An
// empty margin kind falls back to travel, P_PMarzy_2, and a margin row carries no rate in P_12.
TEST(Annotations, MarginOfTravelWhenTheKindIsEmptyAndFlagsThatAreNotExactlyOne) {
  const std::string xml = build_with({{"p_margin_procedure", "1"}, {"p_margin_type", ""}, {"p_16_cash_method", "tak"},
                                      {"p_23_simplified_procedure", "3"}},
                                     {fa3_test::item("Wycieczka", 1, 100, 0, {{"vat_type", "marza"}})});
  EXPECT_EQ(text_at(xml, "Fa/Adnotacje/PMarzy/P_PMarzy"), "1");
  EXPECT_EQ(text_at(xml, "Fa/Adnotacje/PMarzy/P_PMarzy_2"), "1");
  EXPECT_EQ(text_at(xml, "Fa/Adnotacje/P_16"), "2");
  EXPECT_EQ(text_at(xml, "Fa/Adnotacje/P_23"), "2");
  EXPECT_EQ(text_at(xml, "Fa/FaWiersz/P_12"), "<none>");
}

// The first row is 2 x 10 less 15 %: discount 3.00 and net 17.00. Unit prices keep their further
// decimals, 6.459, while the row's net is rounded to 6.46.
TEST(Rows, DiscountNormalisedCodesAndTheLineExchangeRate) {
  const std::string xml = build_with({{"currency", "eur"}, {"exchange_rate", " 4,3215 "}},
                                     {fa3_test::item("Kubek", 2, 10, 23, {{"discount", 15.0}, {"gtu", "5"}, {"procedure_code", "b-spv"}}),
                                      fa3_test::item("Talerz", 1, 6.459, 8, {{"line_number", 2}, {"unit_price_gross", 6.97572}})});
  EXPECT_EQ(text_at(xml, "Fa/KodWaluty"), "EUR");
  // texts_at returns the matches from all rows, so a single entry shows that the row without a
  // discount has no P_10.
  EXPECT_EQ(texts_at(xml, "Fa/FaWiersz/P_10"), (std::vector<std::string>{"3.00"}));
  EXPECT_EQ(texts_at(xml, "Fa/FaWiersz/P_11"), (std::vector<std::string>{"17.00", "6.46"}));
  EXPECT_EQ(texts_at(xml, "Fa/FaWiersz/P_9A"), (std::vector<std::string>{"10.00", "6.459"}));
  EXPECT_EQ(texts_at(xml, "Fa/FaWiersz/P_9B"), (std::vector<std::string>{"6.97572"}));
  EXPECT_EQ(text_at(xml, "Fa/FaWiersz/GTU"), "GTU_05");
  EXPECT_EQ(text_at(xml, "Fa/FaWiersz/Procedura"), "B_SPV");
  // The rate is trimmed, its comma turned into a point, and it is repeated on each row. In the
  // draft's default currency the same field writes nothing, as the next check shows.
  EXPECT_EQ(texts_at(xml, "Fa/FaWiersz/KursWaluty"), (std::vector<std::string>{"4.3215", "4.3215"}));
  EXPECT_EQ(texts_at(build_with({{"exchange_rate", "4.3215"}}), "Fa/FaWiersz/KursWaluty").size(), 0u);
}

// The stored 999.99 contradicts the row on purpose; P_15 must still be 100.00 + 23.00.
TEST(Sums, TheTotalComesFromTheSumsNeverFromTheStoredTotal) {
  const std::string xml = build_with({{"total_gross_amount", 999.99}});
  EXPECT_EQ(text_at(xml, "Fa/P_15"), "123.00");
}

TEST(Sums, RowsAtTheSameRateAreSummedAsWrittenAndTheirVatRoundedOnce) {
  // Three rows of 0.335: each written 0.34 (the binary sum rounds to 1.00); VAT of 1.02 is 0.2346.
  const std::string xml = build_with(json::object(), {fa3_test::item("a", 1, 0.335, 23), fa3_test::item("b", 1, 0.335, 23),
                                                      fa3_test::item("c", 1, 0.335, 23)});
  EXPECT_EQ(texts_at(xml, "Fa/FaWiersz/P_11"), (std::vector<std::string>{"0.34", "0.34", "0.34"}));
  EXPECT_EQ(text_at(xml, "Fa/P_13_1"), "1.02");
  // Rounding the tax row by row would give 0.0782 as 0.08 three times, 0.24 in all, and the total
  // would then be 1.26.
  EXPECT_EQ(text_at(xml, "Fa/P_14_1"), "0.23");
  EXPECT_EQ(text_at(xml, "Fa/P_15"), "1.25");
}

// The bare account number gains its PL prefix. A method without a code writes no FormaPlatnosci,
// and with the account and due date empty too nothing is left to state, so the whole Platnosc is
// omitted.
TEST(Payment, TransferWithAnAccountAndAMethodWithoutACode) {
  const std::string transfer = build_with({{"bank_account", "61109010140000071219812874"}});
  EXPECT_EQ(text_at(transfer, "Fa/Platnosc/FormaPlatnosci"), "6");
  EXPECT_EQ(text_at(transfer, "Fa/Platnosc/RachunekBankowy/NrRB"), "PL61109010140000071219812874");
  const std::string blik = build_with({{"payment_method", "Blik"}, {"bank_account", ""}, {"due_date", ""}});
  EXPECT_EQ(text_at(blik, "Fa/Platnosc"), "<none>");
}

// Amounts may be stored as text with a comma, as text with a point or as a number, and are all
// written with two decimals. A charge's description and a deduction's reason both end up in Powod,
// and the overpayment goes to DoRozliczenia.
TEST(Settlement, ChargesAndDeductionsWithTheirSums) {
  const std::string xml = build_with({{"settlement",
                                       {{"charges", {{{"amount", "15,5"}, {"description", "Transport"}}}},
                                        {"charges_sum", 15.5},
                                        {"deductions", {{{"amount", 10}, {"reason", "Rabat posezonowy"}}}},
                                        {"deductions_sum", "10"},
                                        {"overpayment", {{"amount", "5.5"}}}}}});
  EXPECT_EQ(texts_at(xml, "Fa/Rozliczenie/Obciazenia/Kwota"), (std::vector<std::string>{"15.50"}));
  EXPECT_EQ(text_at(xml, "Fa/Rozliczenie/Obciazenia/Powod"), "Transport");
  EXPECT_EQ(text_at(xml, "Fa/Rozliczenie/SumaObciazen"), "15.50");
  EXPECT_EQ(text_at(xml, "Fa/Rozliczenie/Odliczenia/Powod"), "Rabat posezonowy");
  EXPECT_EQ(text_at(xml, "Fa/Rozliczenie/SumaOdliczen"), "10.00");
  EXPECT_EQ(text_at(xml, "Fa/Rozliczenie/DoRozliczenia"), "5.50");
}

TEST(Advances, PartialAdvancesSkipEntriesWithoutADateAndStopAtThirtyOne) {
  // Twelve entries stay below the limit of 31, so the count of 11 can only come from skipping the
  // first one, whose date is empty.
  json twelve = json::array();
  for (int i = 0; i < 12; ++i) twelve.push_back({{"date", i == 0 ? "" : "2026-01-10"}, {"amount", "100"}});
  EXPECT_EQ(texts_at(build_with({{"invoice_type", "Zal"}, {"partial_advances", twelve}}), "Fa/ZaliczkaCzesciowa").size(), 11u);
  json forty = json::array();
  for (int i = 0; i < 40; ++i) forty.push_back({{"date", "2026-01-10"}, {"amount", 10}, {"exchange_rate", "4,30"}});
  const std::string xml = build_with({{"invoice_type", "Zal"}, {"partial_advances", forty}});
  EXPECT_EQ(texts_at(xml, "Fa/ZaliczkaCzesciowa").size(), 31u);
  // "4,30" is written as 4.3: the comma becomes a point and the trailing zero goes.
  EXPECT_EQ(text_at(xml, "Fa/ZaliczkaCzesciowa/KursWalutyZW"), "4.3");
}

// An order with an empty item list still needs a row in the document, so one numbered 1 is written
// for it.
TEST(Advances, OrderWithOnlyATotalHasOneRow) {
  const std::string xml = build_with({{"invoice_type", "Zal"}, {"order", {{"total_value", "500"}, {"items", json::array()}}}});
  EXPECT_EQ(text_at(xml, "Fa/Zamowienie/WartoscZamowienia"), "500.00");
  EXPECT_EQ(texts_at(xml, "Fa/Zamowienie/ZamowienieWiersz/NrWierszaZam"), (std::vector<std::string>{"1"}));
}

// Unescaped, the closing tag inside the item's description would end P_7 early and break the
// document. Reading it back proves more than searching the raw text, which looks for the ampersand
// and the opening bracket alone because quotes may stand as they are in element text.
TEST(Escaping, MarkupCharactersAreEscapedAndReadBackAsTyped) {
  const std::string name = "Bar & Grill <\"Pod Dębem\"> 'Nowak'";
  const std::string xml = build_with({{"buyer_name", name}}, {fa3_test::item("Kawa </tns:P_7> & ciastko", 1, 10, 23)});
  EXPECT_NE(xml.find("Bar &amp; Grill &lt;"), std::string::npos);
  const auto parsed = invoice::parse_xml_invoice(xml);
  // Stops the test here, as the lines below dereference the invoice.
  ASSERT_TRUE(parsed.invoice);
  EXPECT_EQ(parsed.invoice->nabywca.nazwa, name);
  EXPECT_EQ(parsed.invoice->pozycje.at(0).nazwa, "Kawa </tns:P_7> & ciastko");
}

}  // namespace
