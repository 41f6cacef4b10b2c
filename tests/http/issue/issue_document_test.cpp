// Every field the issue form offers reaches the FA(3) document in its element: a template that
// selects everything, every field filled, the saved draft's document checked element by element
// against the schema. A field the form offered and the document dropped fails here.
#include <gtest/gtest.h>

#include <set>

#include "fa3/fa3_from_draft.h"
#include "fa3/fa3_schema.h"
#include "issue/form_fields.h"
#include "issue/form_model.h"
#include "issue_http_fixture.h"
#include "support/test_paths.h"

namespace {

using namespace issue_http;

// Each offered form name with the value typed and the text the document must carry for it.
struct Typed {
  // Sent as the form field's content, in the spelling a user might type, such as a decimal comma
  // or an account number with spaces.
  std::string value;
  // Searched for as plain text in the document. It normally runs from the opening tag to the next
  // "<", so a value that is cut short or has something appended is not found. An empty text means
  // that this document is not expected to carry the field, and the search leaves it out.
  std::string expected;
};

// Keys are the form names, so the test can look up whatever the form offers. The search does not
// look at the parent element, hence fields that share an element have different values: eight
// country codes, for instance, tell the parties' addresses, the correspondence addresses and the
// corrected parties apart. A new entry needs a value not yet used in its element, or the text of
// another field would satisfy its check.
std::map<std::string, Typed> every_field() {
  // Read once, so that the typed dates and the expected texts in this map agree even if midnight
  // passes while it is built.
  const std::string day = today();
  // Where value and expected text differ, the pair shows a conversion: 4,3215 becomes 4.3215,
  // Przelew becomes the payment code 6, Kor becomes KOR, and the ampersand is escaped. An account
  // number loses its spaces and gets the prefix PL if it has none, while one typed with PL keeps a
  // single prefix. The creation time is checked only up to the T, because the time of day is not
  // known in advance.
  return {
      {"header_form_code", {"FA", "wersjaSchemy=\"1-0E\">FA</tns:KodFormularza>"}},
      {"header_variant", {"3", "<tns:WariantFormularza>3<"}},
      {"header_created_at", {day, "<tns:DataWytworzeniaFa>" + day + "T"}},
      {"header_system_info", {"TAVIR-KSEF v1.0", "<tns:SystemInfo>TAVIR-KSEF v1.0<"}},
      {"sales_date", {day, "<tns:P_6>" + day + "<"}},
      {"nip_seller", {"5265877635", "<tns:NIP>5265877635<"}},
      {"seller_name", {"Sprzedawca & Syn", "<tns:Nazwa>Sprzedawca &amp; Syn<"}},
      {"seller_address_line1", {"ul. Polna 1", "<tns:AdresL1>ul. Polna 1<"}},
      {"seller_address_line2", {"00-001 Warszawa", "<tns:AdresL2>00-001 Warszawa<"}},
      {"seller_regon", {"123456785", "<tns:REGON>123456785<"}},
      {"seller_krs", {"0000123456", "<tns:KRS>0000123456<"}},
      {"seller_bdo", {"000012345", "<tns:BDO>000012345<"}},
      {"seller_email_1", {"s1@firma.pl", "<tns:Email>s1@firma.pl<"}},
      {"seller_email_2", {"s2@firma.pl", "<tns:Email>s2@firma.pl<"}},
      {"seller_email_3", {"s3@firma.pl", "<tns:Email>s3@firma.pl<"}},
      {"seller_phone_1", {"600100201", "<tns:Telefon>600100201<"}},
      {"seller_phone_2", {"600100202", "<tns:Telefon>600100202<"}},
      {"seller_phone_3", {"600100203", "<tns:Telefon>600100203<"}},
      {"buyer_nip", {"7740001454", "<tns:NIP>7740001454<"}},
      {"buyer_name", {"Nabywca S.A.", "<tns:Nazwa>Nabywca S.A.<"}},
      {"buyer_address_country", {"CZ", "<tns:KodKraju>CZ<"}},
      {"buyer_address_line1", {"Praha 1", "<tns:AdresL1>Praha 1<"}},
      {"buyer_address_line2", {"Budova B", "<tns:AdresL2>Budova B<"}},
      {"buyer_regon", {"987654321", "<tns:REGON>987654321<"}},
      {"buyer_krs", {"0000654321", "<tns:KRS>0000654321<"}},
      {"buyer_bdo", {"000054321", "<tns:BDO>000054321<"}},
      {"buyer_email_1", {"b1@nabywca.pl", "<tns:Email>b1@nabywca.pl<"}},
      {"buyer_email_2", {"b2@nabywca.pl", "<tns:Email>b2@nabywca.pl<"}},
      {"buyer_email_3", {"b3@nabywca.pl", "<tns:Email>b3@nabywca.pl<"}},
      {"buyer_phone_1", {"700100201", "<tns:Telefon>700100201<"}},
      {"buyer_phone_2", {"700100202", "<tns:Telefon>700100202<"}},
      {"buyer_phone_3", {"700100203", "<tns:Telefon>700100203<"}},
      {"extra__chkBuyerAdresKorespL1", {"Skrytka 5, Brno", "<tns:AdresL1>Skrytka 5, Brno<"}},
      {"extra__chkBuyerAdresKorespKraj", {"SK", "<tns:KodKraju>SK<"}},
      {"third_nip", {"1111111111", "<tns:NIP>1111111111<"}},
      {"third_name", {"Odbiorca trzeci", "<tns:Nazwa>Odbiorca trzeci<"}},
      {"third_country", {"DE", "<tns:KodKraju>DE<"}},
      {"third_address_line1", {"Berlin 1", "<tns:AdresL1>Berlin 1<"}},
      {"third_address_line2", {"Haus 2", "<tns:AdresL2>Haus 2<"}},
      {"third_email_1", {"t1@trzeci.pl", "<tns:Email>t1@trzeci.pl<"}},
      {"third_email_2", {"t2@trzeci.pl", "<tns:Email>t2@trzeci.pl<"}},
      {"third_email_3", {"t3@trzeci.pl", "<tns:Email>t3@trzeci.pl<"}},
      {"third_phone_1", {"800100201", "<tns:Telefon>800100201<"}},
      {"third_phone_2", {"800100202", "<tns:Telefon>800100202<"}},
      {"third_phone_3", {"800100203", "<tns:Telefon>800100203<"}},
      {"third_role", {"5", "<tns:Rola>5<"}},
      {"extra__chkThirdAdresKorespL1", {"Postfach 9, Hamburg", "<tns:AdresL1>Postfach 9, Hamburg<"}},
      {"extra__chkThirdAdresKorespKraj", {"NL", "<tns:KodKraju>NL<"}},
      {"auth_nip", {"2222222222", "<tns:NIP>2222222222<"}},
      {"auth_name", {"Komornik", "<tns:Nazwa>Komornik<"}},
      {"auth_country", {"AT", "<tns:KodKraju>AT<"}},
      {"auth_address_line1", {"Wien 1", "<tns:AdresL1>Wien 1<"}},
      {"auth_address_line2", {"Tür 3", "<tns:AdresL2>Tür 3<"}},
      {"auth_email", {"pu@upowazniony.pl", "<tns:EmailPU>pu@upowazniony.pl<"}},
      {"auth_phone", {"900100200", "<tns:TelefonPU>900100200<"}},
      {"auth_role", {"2", "<tns:RolaPU>2<"}},
      {"extra__chkAuthAdresKorespL1", {"Skrytka 1, Graz", "<tns:AdresL1>Skrytka 1, Graz<"}},
      {"extra__chkAuthAdresKorespKraj", {"HU", "<tns:KodKraju>HU<"}},
      {"invoice_number", {"KO/" + this_year() + "/0099", "<tns:P_2>KO/" + this_year() + "/0099<"}},
      {"issue_date", {day, "<tns:P_1>" + day + "<"}},
      {"invoice_type", {"Kor", "<tns:RodzajFaktury>KOR<"}},
      {"issue_place", {"Warszawa", "<tns:P_1M>Warszawa<"}},
      // The reconciled totals: the document states the rows' sums (a correction from 100.00 net to
      // 50.00 net at 23 %).
      {"amount_pln", {"-50.00", "<tns:P_13_1>-50.00<"}},
      {"invoice_total", {"-61.50", "<tns:P_15>-61.50<"}},
      {"amount_due", {"", ""}},  // DoZaplaty, which the choice gives to DoRozliczenia here (see below)
      {"amount_settlement", {"-5.00", "<tns:DoRozliczenia>-5.00<"}},
      {"corrected_invoice_number", {"FV/1/2025", "<tns:NrFaKorygowanej>FV/1/2025<"}},
      {"corrected_invoice_date", {"2025-10-01", "<tns:DataWystFaKorygowanej>2025-10-01<"}},
      {"correction_reason", {"Zwrot części towaru", "<tns:PrzyczynaKorekty>Zwrot części towaru<"}},
      {"correction_type", {"2", "<tns:TypKorekty>2<"}},
      {"corrected_invoice_ksef_number",
       {"5265877635-20251001-0A1B2C-3D4E5F-01", "<tns:NrKSeFFaKorygowanej>5265877635-20251001-0A1B2C-3D4E5F-01<"}},
      {"corrected_invoice_number_correct", {"FV/1/2025/A", "<tns:NrFaKorygowany>FV/1/2025/A<"}},
      {"corrected_period", {"październik 2025", "<tns:OkresFaKorygowanej>październik 2025<"}},
      {"corrected_seller_nip", {"3333333333", "<tns:NIP>3333333333<"}},
      {"corrected_seller_name", {"Dawna nazwa sprzedawcy", "<tns:Nazwa>Dawna nazwa sprzedawcy<"}},
      {"corrected_seller_country", {"LT", "<tns:KodKraju>LT<"}},
      {"corrected_seller_address_line1", {"Dawny adres 1", "<tns:AdresL1>Dawny adres 1<"}},
      {"corrected_buyer_nip", {"4444444444", "<tns:NIP>4444444444<"}},
      {"corrected_buyer_name", {"Dawna nazwa nabywcy", "<tns:Nazwa>Dawna nazwa nabywcy<"}},
      {"corrected_buyer_country", {"LV", "<tns:KodKraju>LV<"}},
      {"corrected_buyer_address_line1", {"Dawny adres 2", "<tns:AdresL1>Dawny adres 2<"}},
      {"currency", {"EUR", "<tns:KodWaluty>EUR<"}},
      {"exchange_rate", {"4,3215", "<tns:KursWaluty>4.3215<"}},
      {"notes_1", {"Dziękujemy za zakupy", "<tns:StopkaFaktury>Dziękujemy za zakupy<"}},
      {"notes_2", {"Rejestr pierwszy sp. z o.o.", "<tns:PelnaNazwa>Rejestr pierwszy sp. z o.o.<"}},
      {"payment_method", {"Przelew", "<tns:FormaPlatnosci>6<"}},
      {"payment_date", {day, "<tns:DataZaplaty>" + day + "<"}},
      {"due_date", {day, "<tns:Termin>" + day + "<"}},
      {"bank_account", {"61 1090 1014 0000 0712 1981 2874", "<tns:NrRB>PL61109010140000071219812874<"}},
      {"p_16_cash_method", {"1", "<tns:P_16>1<"}},
      {"p_17_self_billing", {"1", "<tns:P_17>1<"}},
      {"p_18_reverse_charge", {"1", "<tns:P_18>1<"}},
      {"p_18a_split_payment", {"1", "<tns:P_18A>1<"}},
      {"p_19_tax_exemption", {"1", "<tns:P_19>1<"}},
      {"p_19a_exemption_basis", {"art. 43 ust. 1 pkt 37", "<tns:P_19A>art. 43 ust. 1 pkt 37<"}},
      {"p_23_simplified_procedure", {"1", "<tns:P_23>1<"}},
      {"p_margin_procedure", {"1", "<tns:P_PMarzy>1<"}},
      {"p_margin_type", {"towary_uzywane", "<tns:P_PMarzy_3_1>1<"}},
      {"invoice_opt__fawz", {"WZ/1/2026; WZ/2/2026", "<tns:WZ>WZ/2/2026<"}},
      {"invoice_opt__faskonto", {"zapłata w 7 dni", "<tns:WarunkiSkonta>zapłata w 7 dni<"}},
      {"invoice_opt__faskonto_wysokosc", {"2%", "<tns:WysokoscSkonta>2%<"}},
      {"invoice_opt__fadodatkowyopis_klucz", {"Projekt", "<tns:Klucz>Projekt<"}},
      {"invoice_opt__fadodatkowyopis", {"Budowa hali", "<tns:Wartosc>Budowa hali<"}},
      {"invoice_opt__farachunekbankowyfaktora",
       {"PL27 1140 2004 0000 3002 0135 5387", "<tns:NrRB>PL27114020040000300201355387<"}},
      {"invoice_opt__fakwotazaplatyczesciowej", {"", ""}},  // with payment_date the choice is Zaplacono
      {"invoice_opt__fadatazaplatyczesciowej", {"", ""}},
      {"invoice_opt__footerinformacje2", {"Druga informacja", "<tns:StopkaFaktury>Druga informacja<"}},
      {"invoice_opt__footerinformacje3", {"Trzecia informacja", "<tns:StopkaFaktury>Trzecia informacja<"}},
      {"invoice_opt__footerrejestr1krs", {"0000111111", "<tns:KRS>0000111111<"}},
      {"invoice_opt__footerrejestr1regon", {"111111111", "<tns:REGON>111111111<"}},
      {"invoice_opt__footerrejestr1bdo", {"000011111", "<tns:BDO>000011111<"}},
      {"invoice_opt__footerrejestr2", {"Rejestr drugi", "<tns:PelnaNazwa>Rejestr drugi<"}},
      {"invoice_opt__footerrejestr2krs", {"0000222222", "<tns:KRS>0000222222<"}},
      {"invoice_opt__footerrejestr2regon", {"22222222222222", "<tns:REGON>22222222222222<"}},
      {"invoice_opt__footerrejestr2bdo", {"000022222", "<tns:BDO>000022222<"}},
      {"invoice_opt__footerrejestr3", {"Rejestr trzeci", "<tns:PelnaNazwa>Rejestr trzeci<"}},
      {"invoice_opt__footerrejestr3krs", {"0000333333", "<tns:KRS>0000333333<"}},
      {"invoice_opt__footerrejestr3regon", {"333333333", "<tns:REGON>333333333<"}},
      {"invoice_opt__footerrejestr3bdo", {"000033333", "<tns:BDO>000033333<"}},
  };
}

// Builds a template profile that selects the whole catalogue and requires nothing. The ids are
// read at run time, so a field added to the catalogue is selected here without an edit, and a test
// that leaves fields blank is not held up by the template's required list.
json every_id_profile() {
  json ids = json::array();
  for (const auto& entry : issue::template_field_catalogue()) ids.push_back(entry["id"]);
  return {{"selected_field_ids", ids}, {"required_field_ids", json::array()}};
}

// Adds to the HTTP fixture the step from a save response to the finished XML, which both tests
// below need.
class IssueDocument : public IssueHttpTest {
 protected:
  // Follows the draft from the response to its document: the id in the answer leads to the saved
  // draft, the document is generated from that, and the schema check runs over the result. Going
  // through the id means that a value lost while saving is noticed as well, not only one lost
  // while generating. The failures are recorded without ending the test, as a function with a
  // return value cannot use ASSERT.
  std::string document_of(const httplib::Result& r) {
    EXPECT_EQ(r->status, 200) << r->body;
    const json answer = json_of(r);
    // A save can answer 200 and still carry warnings; here that counts as a failure.
    EXPECT_FALSE(answer.contains("warnings")) << r->body;
    // A response without an id falls back to 0, so the trouble shows up in the next check instead
    // of as an exception from the json.
    const fa3::DraftDocument document = fa3::generate_fa3_from_draft_id(answer.value("invoice_id", std::int64_t{0}));
    EXPECT_TRUE(document.document) << document.error;
    // Without a document there is nothing to dereference; the empty text makes the caller's
    // searches fail in their turn.
    if (!document.document) return "";
    // The text searches cannot see a wrong order or a missing mandatory element, so the whole
    // document is also held against the schema found under the source directory.
    const auto check = fa3::validate_fa3_xml(*document.document, fa3::_locate_xsd_path(testsupport::source_dir()));
    EXPECT_TRUE(check.valid) << check.error;
    return *document.document;
  }
};

// Fills in each name the form model offers, saves the form over HTTP and searches the resulting
// document for each expected text. The chain has two guards: a name without an entry in the map
// fails before saving, and an entry whose text does not arrive fails afterwards.
TEST_F(IssueDocument, EveryFieldTheFormOffersReachesItsElement) {
  const json profile = every_id_profile();
  const std::int64_t template_id = create_template("Wszystko", profile);
  // The model is built from the same profile that was stored as the template, so the names
  // gathered here are those of the template the form is saved with.
  const issue::FormModel model = issue::_wystaw_sections_model(profile);
  const auto typed = every_field();
  Form form = {{"template_id", std::to_string(template_id)}};
  for (const auto& name : issue::form_names(model)) {
    const auto it = typed.find(name);
    // Stops before the iterator is dereferenced. Someone who adds a form field has to give it a
    // value and an expected text in the map, or an empty expected text if this document cannot
    // carry it.
    ASSERT_NE(it, typed.end()) << "the form offers " << name << ": say which element takes it";
    form[name] = it->second.value;
  }
  // Lists travel as JSON text in one form field each. The two rows form a correction, the state
  // before with 100 net and the state after with 50, so the document's net is 50 - 100 = -50.00
  // and, with 23 % VAT, its total -61.50, as the map expects. The lambdas are called on the spot
  // because a row must be completed before it goes into the initializer list. Only the first row
  // has a GTU code and a procedure.
  form["items_data"] =
      json::array({[] { json r = row("Przed korektą", "1", "100"); r["stanPrzed"] = true; r["gtu"] = "GTU_12";
                        r["procedure"] = "TT_D"; r["pkwiu"] = "62.01.1"; return r; }(),
                   [] { json r = row("Po korekcie", "1", "50"); r["stanPrzed"] = false; r["pkwiu"] = "62.01.2"; return r; }()})
          .dump();
  // Charges and deductions use different amounts and reasons, 10.00 for Transport and 3.00 for the
  // rebate, so that a swap of the two blocks would be noticed. The comma in the amounts is a typed
  // form; the sums in the document have a point.
  form["charges_data"] = json::array({{{"amount", "10,00"}, {"reason", "Transport"}}}).dump();
  form["charges_sum"] = "10.00";
  form["deductions_data"] = json::array({{{"amount", "3,00"}, {"reason", "Rabat posprzedażny"}}}).dump();
  form["deductions_sum"] = "3.00";
  // The order row adds up to the total sent below: 1000 net and 230 VAT make 1230.00.
  form["order_items_data"] =
      json::array({{{"description", "Hala"}, {"unit", "szt"}, {"quantity", "1"}, {"net_price", "1000"}, {"net_value", "1000"},
                    {"vat_value", "230"}, {"vat_rate", "23"}, {"gtu", "GTU_12"}, {"procedure", ""}, {"stanPrzed", ""}}})
          .dump();
  form["order_total_value"] = "1230.00";
  form["advance_invoices_data"] = json::array({{{"number", "ZAL/1/2025"}}}).dump();
  // The rate 4,30 must arrive as 4.3, with a point and without the trailing zero, in an element of
  // its own, apart from the invoice's rate of 4.3215.
  form["partial_advances_data"] = json::array({{{"date", today()}, {"amount", "100"}, {"exchange_rate", "4,30"}}}).dump();

  const std::string document = document_of(save(form));
  // EXPECT instead of ASSERT, so one run lists all the fields that got lost, each with its form
  // name.
  for (const auto& [name, t] : typed)
    if (!t.expected.empty()) EXPECT_NE(document.find(t.expected), std::string::npos) << name << ": " << t.expected;
  // These texts come from the lists, which have no entry in the map. The first WZ number is here
  // because the map checks only the second one: the field holds two numbers separated by a
  // semicolon, and each must get its own element.
  for (const char* block : {"<tns:Powod>Transport<", "<tns:SumaObciazen>10.00<", "<tns:Powod>Rabat posprzedażny<",
                            "<tns:SumaOdliczen>3.00<", "<tns:P_7Z>Hala<", "<tns:WartoscZamowienia>1230.00<",
                            "<tns:NrFaZaliczkowej>ZAL/1/2025<", "<tns:KursWalutyZW>4.3<", "<tns:GTU>GTU_12<",
                            "<tns:Procedura>TT_D<", "<tns:PKWiU>62.01.1<", "<tns:StanPrzed>1<", "<tns:WZ>WZ/1/2026<"})
    EXPECT_NE(document.find(block), std::string::npos) << block;
}

// Covers the payment fields that the test above leaves empty: a payment date there rules out a
// partial payment, and the amount due gives way to the settlement amount. This form starts from a
// valid plain invoice and adds only the partial payment, a charge and the amount due.
TEST_F(IssueDocument, ThePaymentsChoicesReachTheirElements) {
  const json profile = every_id_profile();
  const std::int64_t template_id = create_template("Wszystko", profile);
  Form form = valid_form(template_id, "FV/" + this_year() + "/0001");
  form["invoice_opt__fakwotazaplatyczesciowej"] = "40,00";
  form["invoice_opt__fadatazaplatyczesciowej"] = today();
  form["charges_data"] = json::array({{{"amount", "10"}, {"reason", "Transport"}}}).dump();
  // The amount due has to include the charge: the invoice's 123.00 and 10.00 for transport make
  // 133.00.
  form["amount_due"] = "133.00";
  const std::string document = document_of(save(form));
  EXPECT_NE(document.find("<tns:ZnacznikZaplatyCzesciowej>1<"), std::string::npos);
  EXPECT_NE(document.find("<tns:KwotaZaplatyCzesciowej>40.00<"), std::string::npos);
  EXPECT_NE(document.find("<tns:DataZaplatyCzesciowej>" + today() + "<"), std::string::npos);
  EXPECT_NE(document.find("<tns:DoZaplaty>133.00<"), std::string::npos) << "123.00 with the charge of 10.00";

  // The same form is sent a second time, so it gets a new number; the payment choice is then the
  // one thing meant to be wrong with it.
  form["invoice_number"] = "FV/" + this_year() + "/0002";
  // The partial payment from above is still in the form, so a payment date now makes two choices
  // that exclude each other.
  form["payment_date"] = today();
  // Saved directly and not through document_of, which expects status 200 and a draft id.
  auto both = save(form);
  EXPECT_EQ(both->status, 400);
  // The error list must hold this message and no other, which also shows that the rest of the form
  // was accepted.
  EXPECT_EQ(json_of(both)["errors"], json({"Podaj date zaplaty albo zaplate czesciowa, nie obie."}));
}

}  // namespace
