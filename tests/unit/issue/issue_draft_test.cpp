// The draft a checked form becomes: the payload values, the rows as the store takes them, the
// totals reconciled with the rows, and the form values an edited draft is filled back with.
#include <gtest/gtest.h>

#include "issue/issue_draft.h"
#include "issue_fixture.h"

namespace {

using nlohmann::json;
using issue::PostedForm;
using namespace issuetest;

// The optional fields that the posts below fill in. A test that needs other blocks, such as
// charges, passes its own profile to save_of.
const json PROFILE = profile_with({"chkEmail1", "chkEmail2", "chkEmail3", "chkTelefon2", "chkHeaderSalesDate",
                                   "chkFooterInformacje1", "chkFooterRejestr1", "chkFaTerminPlatnosci", "chkFaP1M",
                                   "chkFaKodWaluty", "chkFaSuma", "chkFaDoZaplaty", "chkFaP13_1"});

// Takes a form through the whole path: profile to model, form checked against the model, checked
// form to draft. The same model must serve both later steps, since it decides which names are
// carried over. The nullopt stands for a new draft without an id, and 7 is the template id that
// the first test reads back.
db::DraftSave save_of(const PostedForm& form, const json& profile = PROFILE) {
  const issue::FormModel model = issue::_wystaw_sections_model(profile);
  const issue::IssueFormCheck checked = issue::check_issue_form(form, model, TODAY);
  // A check can fail with early_error alone and no messages, so the list is tested before front()
  // is taken. EXPECT is used because ASSERT cannot stand in a function that returns a value.
  EXPECT_TRUE(checked.passed()) << (checked.messages.empty() ? checked.early_error : checked.messages.front());
  return issue::draft_save_of(checked, model, std::nullopt, 7);
}

TEST(IssueDraft, ThePayloadHoldsWhatTheFormOffersAndNothingElse) {
  PostedForm form = valid_form();
  // The first address is left empty on purpose: filled contacts move up, so the second becomes
  // seller_email and the third seller_email_2. The phone typed in slot 2 likewise becomes
  // seller_phone.
  form["seller_email_1"] = "";
  form["seller_email_2"] = "biuro@firma.pl";
  form["seller_email_3"] = "ksiegowosc@firma.pl";
  form["seller_phone_2"] = "600 100 200";
  form["sales_date"] = "2026-04-10";
  form["notes_1"] = "  Dziękujemy za zakupy  ";
  form["notes_2"] = "Sprzedawca Sp. z o.o.";
  // Blank values end in three ways: due_date stays an empty text, currency falls back to PLN, and
  // issue_place, which holds only spaces, is left out of the payload.
  form["issue_place"] = "  ";
  form["due_date"] = "";
  form["currency"] = "";
  form["buyer_name"] = " Nabywca S.A. ";
  // These three names are not on this form. Were they carried over, a post could set a draft's
  // send status or its stored total.
  form["ksef_send_status"] = "accepted";
  form["total_gross_amount"] = "1";
  form["third_name"] = "Not on this form";
  const db::DraftSave save = save_of(form);
  const json& f = save.fields;
  EXPECT_EQ(save.template_id, 7);
  EXPECT_FALSE(save.draft_id);
  // The fixture posts this number with a space on each side, so the comparison also checks
  // trimming.
  EXPECT_EQ(f["invoice_number"], "FV/2026/0043");
  EXPECT_EQ(f["due_date"], "") << "an empty due date stays empty";
  EXPECT_EQ(f["currency"], "PLN");
  EXPECT_EQ(f["buyer_name"], "Nabywca S.A.");
  EXPECT_EQ(f["seller_email"], "biuro@firma.pl");
  EXPECT_EQ(f["seller_email_2"], "ksiegowosc@firma.pl") << "every contact typed reaches the document";
  EXPECT_EQ(f["seller_phone"], "600 100 200");
  // Some values are stored under another name than the form's: sales_date becomes delivery_date
  // and notes_1 becomes notes, while notes_2 keeps its name. The form's own names must then be
  // absent from the payload.
  EXPECT_EQ(f["delivery_date"], "2026-04-10");
  EXPECT_EQ(f["notes"], "Dziękujemy za zakupy");
  EXPECT_EQ(f["notes_2"], "Sprzedawca Sp. z o.o.") << "the first register's name";
  for (const char* absent : {"issue_place", "ksef_send_status", "total_gross_amount", "third_name", "seller_email_1",
                             "seller_email_3", "sales_date", "notes_1", "items_data", "header_form_code_x"})
    EXPECT_FALSE(f.contains(absent)) << absent;
  EXPECT_EQ(f["header_form_code"], "FA");
}

TEST(IssueDraft, RowsBecomeItemsWithTheirVatAndNumbers) {
  PostedForm form = valid_form();
  json discounted = row("Rabat", "3", "10,00");
  discounted["discount"] = "10";
  // The VAT texts are in lower or upper case to show that case is ignored. "0" and "0 wdt" both
  // mean a zero rate, but only the second carries a type.
  form["items_data"] = json::array({row("Cena z przecinkiem", "2", "12,5"), row("Zwolniona", "1", "20", "ZW"),
                                    row("Eksport", "1", "30", "0 wdt"), row("Art. 100", "1", "5", "np ii"),
                                    row("Zero", "1", "5", "0"), discounted})
                           .dump();
  const db::DraftSave save = save_of(form);
  ASSERT_EQ(save.items.size(), 6u);
  EXPECT_EQ(save.items[0]["unit_price_net"], 12.5);
  EXPECT_EQ(save.items[0]["quantity"], 2.0);
  EXPECT_EQ(save.items[0]["vat_rate"], 23.0);
  // A plain percentage leaves vat_type null and is held in vat_rate alone. The special rates store
  // one fixed spelling: "ZW" becomes "zw" and "np ii" becomes "np II".
  EXPECT_TRUE(save.items[0]["vat_type"].is_null());
  EXPECT_EQ(save.items[1]["vat_type"], "zw");
  EXPECT_EQ(save.items[1]["vat_rate"], 0.0);
  EXPECT_EQ(save.items[2]["vat_type"], "0 WDT") << "never a silent 23 %";
  EXPECT_EQ(save.items[3]["vat_type"], "np II");
  EXPECT_TRUE(save.items[4]["vat_type"].is_null());
  EXPECT_EQ(save.items[4]["vat_rate"], 0.0);
  EXPECT_EQ(save.items[5]["discount"], 10.0);
  EXPECT_EQ(save.items[5]["unit"], "szt");
  // A row whose name is only spaces is dropped, even with a quantity and a price filled in.
  EXPECT_EQ(issue::draft_items_of(json::array({row("  ", "1", "1")})).size(), 0u);
}

TEST(IssueDraft, TotalsAreTheDocumentsAndEveryDifferenceIsReported) {
  PostedForm form = valid_form();
  form["items_data"] = json::array({row("A", "1", "100"), row("B", "1", "0,01"), row("C", "1", "0,01")}).dump();
  // The three totals take different paths: 100.00 is 23.02 away from 123.02 and is corrected with
  // a warning, 100,04 is 0.02 away from 100.02 and is replaced silently, and the empty amount_due
  // is filled in without a warning.
  form["invoice_total"] = "100.00";
  form["amount_pln"] = "100,04";
  form["amount_due"] = "";
  const db::DraftSave save = save_of(form);
  // Nets 100.00 + 0.01 + 0.01 at 23 %: VAT of the sum, 23.0046, rounded once.
  EXPECT_EQ(save.fields["invoice_total"], "123.02");
  EXPECT_EQ(save.fields["amount_pln"], "100.02");
  EXPECT_EQ(save.fields["amount_due"], "123.02");
  // save_of does not hand back its check result, so the form is checked again here to read the
  // warnings, with the rows already converted for the save.
  const auto totals = issue::reconcile_totals(issue::check_issue_form(form, issue::_wystaw_sections_model(PROFILE), TODAY),
                                              save.items);
  EXPECT_EQ(totals.warnings,
            std::vector<std::string>{"Kwota \"invoice_total\" (100.00) nie zgadzała się z sumą pozycji (123.02) — "
                                     "poprawiono na 123.02."})
      << "100.04 is within 0.05 of 100.02";
}

TEST(IssueDraft, ChargesAndDeductionsChangeTheAmountDue) {
  PostedForm form = valid_form();
  form["items_data"] = json::array({row("A", "1", "100")}).dump();
  form["charges_data"] = json::array({{{"amount", "10"}, {"reason", "Transport"}}}).dump();
  form["deductions_data"] = json::array({{{"amount", "3,50"}, {"reason", "Rabat"}}}).dump();
  // 100 net at 23 % is 123.00; plus the charge of 10 and minus the deduction of 3.50 this gives
  // 129.50.
  form["amount_due"] = "129.50";
  const db::DraftSave save = save_of(form, profile_with({"chkFaObciazenia", "chkFaOdliczenia", "chkFaDoZaplaty"}));
  EXPECT_EQ(save.fields["amount_due"], "129.50");
  // Amounts stay texts: the decimal comma becomes a point, but "10" is not padded to "10.00".
  EXPECT_EQ(save.fields["charges"], json::parse(R"([{"amount": "10", "reason": "Transport"}])"));
  EXPECT_EQ(save.fields["deductions"], json::parse(R"([{"amount": "3.50", "reason": "Rabat"}])"));
}

TEST(IssueDraft, AnEditedDraftFillsTheFormWithItsOwnPricesAndDiscounts) {
  // Mixes the store's own bookkeeping, which must not return to the form, with values the form can
  // edit and one null field, which is left out.
  const json draft = {{"id", 5},           {"status", "draft"},           {"created_at", "x"},
                      {"updated_at", "y"}, {"total_gross_amount", 1.0},   {"ksef_send_status", nullptr},
                      {"ksef_number", "z"}, {"seller_email", "a@b.pl"},   {"buyer_phone", "600"},
                      {"notes", "Stopka"}, {"delivery_date", "2026-04-01"}, {"invoice_number", "FV/1"},
                      {"seller_regon", nullptr}};
  const json prefill = issue::_build_draft_prefill(draft);
  for (const char* absent : {"id", "status", "created_at", "updated_at", "total_gross_amount", "ksef_send_status",
                             "ksef_number", "seller_regon"})
    EXPECT_FALSE(prefill.contains(absent)) << absent;
  // Undoes the renaming done on saving. A contact returns to slot 1 whichever slot it was first
  // typed in.
  EXPECT_EQ(prefill["seller_email_1"], "a@b.pl");
  EXPECT_EQ(prefill["buyer_phone_1"], "600");
  EXPECT_EQ(prefill["notes_1"], "Stopka");
  EXPECT_EQ(prefill["sales_date"], "2026-04-01");

  const json items = issue::_build_draft_prefill_items(
      {{{"description", "Usługa"}, {"quantity", 3.0}, {"unit", "h"}, {"unit_price_net", 10.0}, {"discount", 10.0},
        {"unit_price_net_effective", 9.0}, {"vat_rate", 23.0}, {"vat_type", nullptr}, {"gtu", "GTU_12"},
        {"procedure_code", ""}, {"pkwiu", nullptr}, {"stan_przed", 0}},
       {{"description", "Eksport"}, {"quantity", nullptr}, {"unit_price_net", 7.5}, {"vat_rate", 0.0},
        {"vat_type", "0 WDT"}, {"stan_przed", 1}},
       {{"description", "Zwolniona"}, {"quantity", 1.0}, {"unit_price_net", 1.0}, {"vat_rate", 8.0},
        {"vat_type", "ZW "}}});
  // Filling in 9.0 together with the 10 % discount would take the discount twice on the next save:
  // 10.00 to 9.00, then to 8.10.
  EXPECT_EQ(items[0]["price"], 10.0) << "the row's own price, not the effective one";
  EXPECT_EQ(items[0]["discount"], 10.0);
  // The number 23.0 turns into the text "23", the form in which a row posts its rate.
  EXPECT_EQ(items[0]["vat"], "23");
  EXPECT_EQ(items[0]["gtu"], "GTU_12");
  EXPECT_EQ(items[0]["pkwiu"], "");
  EXPECT_EQ(items[0]["stanPrzed"], false);
  // A missing quantity gives an empty box, not a zero.
  EXPECT_EQ(items[1]["quantity"], "");
  EXPECT_EQ(items[1]["vat"], "0 WDT");
  EXPECT_EQ(items[1]["stanPrzed"], true);
  // The type wins over the stored rate of 8.0, and is trimmed and lower-cased on the way.
  EXPECT_EQ(items[2]["vat"], "zw");
}

}  // namespace
