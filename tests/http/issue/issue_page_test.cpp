// GET of the issue page: the template it is drawn for, the form model's fields, the prefill of an
// edited draft and of the seller's defaults, the redirects, and the seller look-up.
#include <gtest/gtest.h>

#include "core/config_manager.h"
#include "db/drafts.h"
#include "db/invoice_templates.h"
#include "issue_http_fixture.h"

namespace {

using namespace issue_http;

// Adds a reader for the JSON the page hands to its script in data attributes, so tests can compare
// values instead of escaped text.
class IssuePage : public IssueHttpTest {
 protected:
  // The value of a data attribute of the page, entities decoded.
  json page_json(const std::string& html, const std::string& attribute) {
    std::string text = testsupport::find_attribute_after(html, "id=\"issue-page\"", attribute);
    // "&amp;" has to be last. Text that was escaped from "&lt;" arrives as "&amp;lt;" and must
    // come out as "&lt;"; decoding the ampersand first would turn it into "<".
    for (const auto& [entity, c] : std::vector<std::pair<std::string, std::string>>{
             {"&quot;", "\""}, {"&apos;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
      // The search resumes after the character just put in, so a decoded "&" is not read again as
      // the start of another entity.
      for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + c.size()))
        text.replace(at, entity.size(), c);
    }
    return json::parse(text);
  }
};

// Two things are wrong with the post, the made-up token and the lack of a template. The 403 shows
// which of them is reported.
TEST_F(IssuePage, WithoutAnActiveTemplateThePageSaysSo) {
  auto r = client.get("/wystaw-fakture");
  EXPECT_EQ(r->status, 400);
  EXPECT_TRUE(has(r->body, "<h2>Brak aktywnych szablonow faktur</h2>"));
  auto post = post_issue({{"invoice_number", "X"}}, "t");
  EXPECT_EQ(post->status, 403) << "the token comes first";
}

// Follows one choice through its cases: no id given, an active id, an inactive id and an id that
// is not a number. The third_nip field tells the two templates apart, as only the second one
// selects it.
TEST_F(IssuePage, DrawsTheChosenTemplatesFields) {
  const std::int64_t plain = create_template("Zwykła <b>faktura</b>");
  // Created second but marked as default, so the page cannot pass by simply taking the oldest
  // template. chkXyz is an id the form has no field for; the API stores it all the same and the
  // page lists it by name.
  const std::int64_t rich = create_template("Z podmiotem trzecim", minimal_profile({"chkThirdNIP", "chkFaWZ", "chkXyz"}), true);
  auto r = client.get("/wystaw-fakture");
  ASSERT_EQ(r->status, 200);
  EXPECT_TRUE(has(r->body, "name=\"third_nip\"")) << "the default template";
  EXPECT_TRUE(has(r->body, "name=\"invoice_opt__fawz\""));
  EXPECT_TRUE(has(r->body, "Zwykła &lt;b&gt;faktura&lt;/b&gt;")) << "names are escaped";
  EXPECT_TRUE(has(r->body, "<code class=\"me-1\">chkXyz</code>")) << "the ids the form does not offer are named";
  EXPECT_TRUE(has(r->body, "name=\"template_id\" value=\"" + std::to_string(rich) + "\""));
  EXPECT_TRUE(has(r->body, "for=\"f-seller_name\">Nazwa<span class=\"text-danger required-mark\""));
  EXPECT_TRUE(has(r->body, "name=\"header_form_code\"") && has(r->body, "value=\"FA\" data-fixed=\"FA\""));
  // The comparison covers the order of the keys as well as their presence, because JSON arrays are
  // ordered.
  EXPECT_EQ(page_json(r->body, "data-item-required-keys"),
            json({"name", "quantity", "price", "vat", "netAmount", "grossAmount", "unit"}));

  // An id in the query wins over the default template, so the field only the default selects must
  // be gone.
  auto chosen = client.get("/wystaw-fakture?template_id=" + std::to_string(plain));
  EXPECT_FALSE(has(chosen->body, "name=\"third_nip\""));
  // Switched off directly in the database, which leaves the page request as the only thing under
  // test.
  db::update_invoice_template(plain, {.is_active = false});
  auto inactive = client.get("/wystaw-fakture?template_id=" + std::to_string(plain));
  EXPECT_TRUE(has(inactive->body, "name=\"template_id\" value=\"" + std::to_string(rich) + "\""))
      << "an inactive template falls back to the first listed";
  // An id that does not parse is treated like none: the page is still drawn, for the default
  // template.
  EXPECT_TRUE(has(client.get("/wystaw-fakture?template_id=abc")->body, "name=\"third_nip\""));
}

TEST_F(IssuePage, ANewInvoiceGetsTheSellersDefaults) {
  create_template("Szablon");
  // The quotes and angle brackets would break out of an HTML attribute if they were written raw.
  // The checks below want the exact name back after decoding, and no raw copy anywhere in the
  // page.
  core::config_manager().save_seller_defaults({{"nip", "5265877635"}, {"name", "Moja \"Firma\" <Sp. z o.o.>"},
                                               {"address_line1", "ul. Polna 1"}, {"bank_account", "PL61109010140000071219812874"}});
  auto r = client.get("/wystaw-fakture");
  const json defaults = page_json(r->body, "data-seller-defaults");
  EXPECT_EQ(defaults["name"], "Moja \"Firma\" <Sp. z o.o.>");
  // The country was not among the saved values, yet its key is present with empty text, so the
  // page's script can count on it.
  EXPECT_EQ(defaults["address_country"], "") << "every key of the record";
  EXPECT_FALSE(has(r->body, "<Sp. z o.o.>"));
  const json info = json_of(client.get("/api/seller-info"));
  // The look-up uses its own key names: address_line1 comes back as address. Comparing the whole
  // object also fails on a key too many.
  EXPECT_EQ(info, (json{{"name", "Moja \"Firma\" <Sp. z o.o.>"}, {"nip", "5265877635"}, {"address", "ul. Polna 1"},
                        {"regon", ""}, {"bdo", ""}, {"krs", ""}, {"email", ""}, {"phone", ""},
                        {"bank_account", "PL61109010140000071219812874"}, {"issue_place", ""}, {"address2", ""},
                        {"country", ""}}));
  // Once cleared, the attribute holds an empty object, not a record full of empty texts, so "no
  // defaults" can be told from "defaults left blank".
  core::config_manager().clear_seller_defaults();
  EXPECT_EQ(page_json(client.get("/wystaw-fakture")->body, "data-seller-defaults"), json::object());
}

// The draft is written through the database layer and read back through the page, so stored column
// names have to be mapped to form field names: seller_email becomes seller_email_1 and notes
// becomes notes_1.
TEST_F(IssuePage, AnEditedDraftFillsTheFormAndReopensWithItsTemplate) {
  const std::int64_t first = create_template("Domyślny", minimal_profile(), true);
  // Not the default, so the page can only arrive at it through the draft's own template_id.
  const std::int64_t second = create_template("Z e-mailem", minimal_profile({"chkEmail1", "chkFooterInformacje1"}));
  db::DraftSave save;
  save.fields = {{"nip_seller", "5265877635"}, {"seller_name", "S"}, {"seller_address_line1", "A"}, {"invoice_type", "FA"},
                 {"issue_date", today()}, {"due_date", ""}, {"currency", "PLN"}, {"buyer_nip", ""},
                 {"buyer_name", "<script>alert(1)</script>"}, {"invoice_number", "FV/1"}, {"seller_email", "a@b.pl"},
                 {"notes", "Stopka"}};
  // A price of 10 with a 10 % discount has an effective price of 9. The form must get 10 and 10
  // back; prefilling 9 would take the discount off a second time at the next save.
  save.items = {{{"description", "Usługa"}, {"quantity", 3.0}, {"unit_price_net", 10.0}, {"discount", 10.0},
                 {"vat_rate", 23.0}, {"unit", "h"}}};
  save.template_id = second;
  const auto saved = db::save_draft_with_items(save);
  auto r = client.get("/wystaw-fakture?edit_draft_id=" + std::to_string(saved.id));
  ASSERT_EQ(r->status, 200);
  EXPECT_TRUE(has(r->body, "name=\"template_id\" value=\"" + std::to_string(second) + "\"")) << "its own template";
  EXPECT_TRUE(has(r->body, "name=\"edit_draft_id\" value=\"" + std::to_string(saved.id) + "\""));
  // The buyer's name must survive as data and never appear as markup: absent from the raw page
  // here, intact in the decoded prefill below.
  EXPECT_FALSE(has(r->body, "<script>alert(1)</script>"));
  const json prefill = page_json(r->body, "data-prefill");
  EXPECT_EQ(prefill["seller_email_1"], "a@b.pl");
  EXPECT_EQ(prefill["notes_1"], "Stopka");
  EXPECT_EQ(prefill["buyer_name"], "<script>alert(1)</script>");
  // The record's own id is kept out of the prefill; the form carries it in edit_draft_id.
  EXPECT_FALSE(prefill.contains("id"));
  const json rows = page_json(r->body, "data-prefill-items");
  EXPECT_EQ(rows[0]["price"], 10.0) << "its own price and discount, not the effective price";
  EXPECT_EQ(rows[0]["discount"], 10.0);
  // A template named in the query takes precedence over the one stored with the draft.
  EXPECT_TRUE(has(client.get("/wystaw-fakture?edit_draft_id=" + std::to_string(saved.id) + "&template_id=" +
                             std::to_string(first))->body,
                  "name=\"template_id\" value=\"" + std::to_string(first) + "\""));

  // Spaces and a capital letter are put in on purpose: the status has to be recognised as
  // processing after trimming and regardless of case.
  db::update_draft_ksef_state(saved.id, {{"ksef_send_status", " Processing "}});
  // A draft being sent and a draft that does not exist end the same way, with a redirect to the
  // list of drafts instead of a form.
  for (const std::string& id : {std::to_string(saved.id), std::string("999")}) {
    auto away = client.get("/wystaw-fakture?edit_draft_id=" + id);
    EXPECT_EQ(away->status, 302) << id;
    EXPECT_EQ(away->get_header_value("Location"), "/faktury-robocze");
  }
}

// The editor's link opens a Bootstrap modal, which works only when an element with the targeted id
// is in the same page. That is why the id is looked for separately from the link.
TEST_F(IssuePage, TheDashboardLeadsToTheFormAndTheTemplateEditor) {
  core::config_manager().save_ksef_credentials("1234567890", "20250101-EC-ABCDEF|nip-1234567890|0123456789abcdef");
  const std::string dashboard = client.get("/")->body;
  EXPECT_TRUE(has(dashboard, "href=\"/wystaw-fakture\" id=\"link-issue-invoice\""));
  EXPECT_TRUE(has(dashboard, "id=\"link-template-editor\" data-bs-toggle=\"modal\" data-bs-target=\"#template-editor\""));
  EXPECT_TRUE(has(dashboard, "id=\"template-editor\""));
}

// Status 307 obliges the client to repeat the request with its method and body. After a 302, many
// clients would turn the POST into a GET and lose the form.
TEST_F(IssuePage, TheOlderAddressKeepsMethodAndBody) {
  for (const std::string& method : {"GET", "POST"}) {
    auto r = client.send(method, "/wystaw-fa3", method == "POST" ? "a=1" : "", "application/x-www-form-urlencoded");
    EXPECT_EQ(r->status, 307) << method;
    EXPECT_EQ(r->get_header_value("Location"), "/wystaw-fakture");
  }
}

}  // namespace
