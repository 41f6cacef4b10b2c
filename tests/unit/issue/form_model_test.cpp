// The form model a template's profile becomes: sections, field descriptions, required names,
// row keys and block switches; ids whose value no element of the FA(3) document takes are not
// offered.
#include <gtest/gtest.h>

#include "issue/form_fields.h"
#include "issue/form_model.h"
#include "issue_fixture.h"

namespace {

using nlohmann::json;
using issuetest::profile_with;

// Searches the sections in turn and returns a pointer to the first field with that name, or null
// when no section has one. The pointer leads into the model's own JSON, so the model must outlive
// it and stay unchanged while it is used.
const json* field_named(const issue::FormModel& model, const std::string& name) {
  for (auto it = model.sections.begin(); it != model.sections.end(); ++it)
    for (const auto& f : it.value()["fields"])
      if (f["name"] == name) return &f;
  return nullptr;
}

// Keeps the order of the section's fields, so comparing the result with a list checks order and
// extras as well as presence. The model is const here, so the section key must already exist: a
// lookup cannot add it.
std::vector<std::string> names_in(const issue::FormModel& model, const char* section) {
  std::vector<std::string> names;
  for (const auto& f : model.sections[section]["fields"]) names.push_back(f["name"]);
  return names;
}

TEST(FormModel, AnEmptyProfileGivesTheMandatoryForm) {
  // A null profile and an empty object must give the same form, so both run through the same
  // checks.
  for (const json& profile : {json(), json::object()}) {
    const issue::FormModel model = issue::_wystaw_sections_model(profile);
    // The whole list is compared, so a name added, lost or moved fails here. buyer_nip is offered
    // but is not among the required names.
    EXPECT_EQ(model.required_form_names,
              (std::vector<std::string>{"header_form_code", "header_variant", "header_created_at", "header_system_info",
                                        "nip_seller", "seller_name", "seller_address_line1", "buyer_name",
                                        "buyer_address_line1", "invoice_number", "issue_date", "invoice_type"}));
    EXPECT_EQ(model.item_required_keys,
              (std::vector<std::string>{"name", "quantity", "price", "vat", "netAmount", "grossAmount", "unit"}));
    for (const char* s : {"header", "seller", "buyer", "invoice"}) EXPECT_TRUE(model.sections[s]["visible"]) << s;
    for (const char* s : {"third", "auth"}) EXPECT_FALSE(model.sections[s]["visible"]) << s;
    EXPECT_TRUE(model.show_items);
    // One condition covers all the switches: a single one turned on makes it fail.
    EXPECT_FALSE(model.show_gtu || model.show_procedures || model.show_pkwiu || model.show_stanprzed ||
                 model.show_charges || model.show_deductions || model.show_zamowienie ||
                 model.show_faktura_zaliczkowa || model.show_zaliczka_czesciowa);
    EXPECT_EQ(names_in(model, "buyer"), (std::vector<std::string>{"buyer_nip", "buyer_name", "buyer_address_line1"}));
    EXPECT_FALSE((*field_named(model, "buyer_nip"))["required"]) << "the buyer may have no NIP";
    EXPECT_EQ((*field_named(model, "header_form_code"))["fixed"], "FA") << "the document always says FA";
  }
}

TEST(FormModel, ProfileIdsBecomeFieldsInModelOrder) {
  // The ids are given out of form order, to show that the model and not the profile sets the
  // order. Two are aliases: chkThirdNazwa ends as third_name, and chkFaP13_6 counts as chkFaP13_1.
  json profile = profile_with({"chkThirdNazwa", "chkFaP13_6", "chkFooterRejestr2", "chkBuyerAdresKorespL1",
                               "chkFaObciazenia", "chkFaSkonto", "chkFaPlatnosc", "chkFaSuma"});
  // chkFaGTU is required here without being selected, and that alone must switch its block on.
  // Some of the other ids belong to fields that stay optional even when a profile requires them.
  profile["required_field_ids"] = {"chkBuyerNIP", "chkFaGTU", "chkFaDoZaplaty", "chkFaSuma", "chkFaPlatnosc"};
  const issue::FormModel model = issue::_wystaw_sections_model(profile);

  EXPECT_TRUE(model.sections["third"]["visible"]);
  EXPECT_EQ(names_in(model, "third"), std::vector<std::string>{"third_name"});
  // The label is that of P_13_1 although the profile names chkFaP13_6, because the alias is
  // resolved before the field is built.
  EXPECT_EQ((*field_named(model, "amount_pln"))["label"], "P_13_1 (Suma netto 23/22%)");
  // The name is built from the id: chkFooterRejestr2 loses "chk", is lower-cased and gets the
  // prefix invoice_opt__. The extra__ field below keeps its id whole.
  const json& register2 = *field_named(model, "invoice_opt__footerrejestr2");
  EXPECT_EQ(register2["label"], "Rejestr 2: Pelna nazwa");
  EXPECT_EQ(register2["kind"], "text");
  EXPECT_EQ(names_in(model, "invoice").back(), "invoice_opt__footerrejestr2") << "after every known field";
  const json& koresp = *field_named(model, "extra__chkBuyerAdresKorespL1");
  EXPECT_EQ(koresp["section"], "buyer");
  EXPECT_EQ((*field_named(model, "invoice_opt__faskonto_wysokosc"))["label"], "Skonto: wysokosc")
      << "Skonto takes two values";
  // The position is pinned too: "Przelew" must be the sixth option.
  EXPECT_EQ((*field_named(model, "payment_method"))["options"][5], (json{{"value", "Przelew"}, {"label", "Przelew"}}));
  EXPECT_TRUE((*field_named(model, "invoice_total"))["readonly"]);

  EXPECT_TRUE(model.show_charges);
  EXPECT_TRUE(model.show_gtu);
  EXPECT_EQ(field_named(model, "invoice_opt__faobciazenia"), nullptr) << "a block switch, no field";
  // The GTU key comes after the seven keys that are required of each row in the mandatory form.
  EXPECT_EQ(model.item_required_keys.back(), "gtu");
  const auto& required = model.required_form_names;
  EXPECT_NE(std::find(required.begin(), required.end(), "payment_method"), required.end());
  for (const char* never : {"buyer_nip", "amount_due", "invoice_total"})
    EXPECT_EQ(std::find(required.begin(), required.end(), never), required.end()) << never;
}

TEST(FormModel, IdsWhoseValueNoDocumentElementTakesAreNotOffered) {
  // Twelve ids go in and eleven are skipped; chkFaWZ is the one that becomes a field. The skipped
  // list comes back sorted by character, not in profile order, so chkFaP106 stands before
  // chkFaP13_3.
  const issue::FormModel model = issue::_wystaw_sections_model(
      profile_with({"chkXyz", "chkFaP20", "chkFaP22A", "chkFaP5", "chkFaP106", "chkFaP22NST", "chkFaUUID", "chkFaP13_3",
                    "chkFaP22BMK", "chkAttachmentTekst", "chkFaZalacznik", "chkFaWZ"}));
  EXPECT_EQ(model.skipped_ids,
            (std::vector<std::string>{"chkAttachmentTekst", "chkFaP106", "chkFaP13_3", "chkFaP20", "chkFaP22A",
                                      "chkFaP22BMK", "chkFaP22NST", "chkFaP5", "chkFaUUID", "chkFaZalacznik", "chkXyz"}));
  EXPECT_EQ(names_in(model, "seller"), (std::vector<std::string>{"nip_seller", "seller_name", "seller_address_line1"}));
  EXPECT_NE(field_named(model, "invoice_opt__fawz"), nullptr);
}

TEST(FormModel, TheEditorCatalogueListsOnlyWhatTheFormOffers) {
  const json catalogue = issue::template_field_catalogue();
  std::vector<std::string> every;
  for (const auto& entry : catalogue) every.push_back(entry["id"]);
  json profile = json::object();
  profile["selected_field_ids"] = every;
  const issue::FormModel model = issue::_wystaw_sections_model(profile);
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(model.skipped_ids.empty()) << model.skipped_ids.front();
  for (const auto& entry : catalogue) {
    EXPECT_FALSE(entry["label"].get<std::string>().empty()) << entry["id"];
    if (entry["id"] == "chkNIP") EXPECT_TRUE(entry["mandatory"]);
    if (entry["id"] == "chkFaP19") EXPECT_EQ(entry["parent"], "chkFaAdnotacje");
  }
  std::set<std::string> names;
  // insert() reports false for a name already in the set. The form posts its values by name, so
  // two fields sharing one would clash.
  for (const auto& name : issue::form_names(model)) EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
}

}  // namespace
