// The seller settings page: the record saved whole, checked NIP and bank account, clearing,
// the GUS key that is never shown again, the seller defaults the issue form reads, and the
// dashboard's links.
#include <gtest/gtest.h>

#include "catalog_fixture.h"
#include "core/config_manager.h"
#include "support/temp_dir.h"
#include "web/seller_defaults.h"

namespace {

using namespace catalog_test;
using nlohmann::json;

constexpr const char* PAGE = "/ustawienia-sprzedawcy";

class SellerSettings : public CatalogTest {
 protected:
  // Returns the raw answer because a refused save comes back as a 200 page with no redirect to
  // follow. The page holds two forms with tokens of their own, so form has to name the one that
  // the action belongs to.
  httplib::Result post(httplib::Params params, const std::string& form = "seller-form") {
    params.emplace("csrf_token", form_token(PAGE, form));
    return client.post_form(PAGE, params);
  }
  std::string post_and_follow(const httplib::Params& params, const std::string& form = "seller-form") {
    return follow(post(params, form), PAGE);
  }
  // A valid baseline that tests alter one field at a time. The spaces around the NIP and name, and
  // before the country, are deliberate: they show which values are trimmed on saving.
  static httplib::Params full_form() {
    return {{"action", "save"},         {"nip", " 1234567890 "},     {"name", " Moja Firma & Co "},
            {"address_line1", "ul. Polna 1"}, {"address_line2", "00-001 Warszawa"}, {"address_country", " PL"},
            {"email", "biuro@firma.pl"}, {"phone", "600 100 200"},    {"bank_account", "PL61 1090 1014 0000 0712 1981 2874"},
            {"issue_place", "Warszawa"}, {"regon", "001234567"},     {"krs", "0000123456"},
            {"bdo", "000012345"}};
  }
};

TEST_F(SellerSettings, SavesTheWholeRecordAndShowsItAgain) {
  std::string empty = client.get(PAGE)->body;
  // With nothing stored the form already offers PL, yet the record stays an empty object: the
  // default belongs to the page until a save.
  EXPECT_TRUE(has(empty, "name=\"address_country\" value=\"PL\""));
  EXPECT_EQ(web::get_seller_defaults_record(), json::object());

  EXPECT_TRUE(has(post_and_follow(full_form()), "Domyślne dane sprzedawcy zapisane!"));
  const json stored = *core::config_manager().get_seller_defaults();
  // The comparison covers the whole object, so action and csrf_token must not slip into the
  // record.
  EXPECT_EQ(stored, (json{{"nip", "1234567890"}, {"name", "Moja Firma & Co"}, {"address_line1", "ul. Polna 1"},
                          {"address_line2", "00-001 Warszawa"}, {"address_country", " PL"}, {"email", "biuro@firma.pl"},
                          {"phone", "600 100 200"}, {"bank_account", "PL61 1090 1014 0000 0712 1981 2874"},
                          {"issue_place", "Warszawa"}, {"regon", "001234567"}, {"krs", "0000123456"}, {"bdo", "000012345"}}))
      << "every value trimmed except the country, which is stored as sent; no checksum on the seller NIP";
  std::string page = client.get(PAGE)->body;
  EXPECT_TRUE(has(page, "value=\"Moja Firma &amp; Co\""));
  EXPECT_TRUE(has(page, "value=\"0000123456\""));

  // A second save replaces the record; a POST without action saves; a missing country is PL.
  EXPECT_TRUE(has(post_and_follow({{"nip", "5265877635"}, {"name", "Druga"}}), "Domyślne dane sprzedawcy zapisane!"));
  json second = web::get_seller_defaults_record();
  EXPECT_EQ(second["name"], "Druga");
  EXPECT_EQ(second["email"], "");
  EXPECT_EQ(second["address_country"], "PL");
  // Two fields were sent but twelve are stored: absent ones are written as "" and the country as
  // PL. Nothing of the first record, such as its email, may survive the second save.
  EXPECT_EQ(second.size(), 12u);
  // seller_info returns the data under partly different keys, address, address2 and country, so
  // the record cannot be compared with it directly.
  EXPECT_EQ(web::seller_info(second),
            (json{{"name", "Druga"}, {"nip", "5265877635"}, {"address", ""}, {"regon", ""}, {"bdo", ""}, {"krs", ""}, {"email", ""},
                  {"phone", ""}, {"bank_account", ""}, {"issue_place", ""}, {"address2", ""}, {"country", "PL"}}));
}

TEST_F(SellerSettings, RefusesABadNipOrBankAccountAndKeepsTheStoredRecord) {
  post_and_follow(full_form());
  struct Case { std::string field, value, message; };
  // Each case spoils one field of an otherwise valid form. The first NIP has ten digits but is
  // refused for its dashes, and 123456789 is one digit short. PL62 differs from the accepted PL61
  // number only in its check digits, while "1090 1014" has 8 digits instead of 26 and so gets the
  // message about format.
  const Case cases[] = {
      {"nip", "123-456-78-90", "Błędny numer NIP"},
      {"nip", "", "Błędny numer NIP"},
      {"nip", "123456789", "Błędny numer NIP"},
      {"bank_account", "PL62 1090 1014 0000 0712 1981 2874", "Nieprawidłowy numer rachunku bankowego: cyfry kontrolne się nie zgadzają."},
      {"bank_account", "1090 1014",
       "Nieprawidłowy numer rachunku bankowego: podaj 26 cyfr rachunku polskiego (opcjonalnie poprzedzonych PL) albo numer IBAN."},
  };
  for (const auto& c : cases) {
    httplib::Params form = full_form();
    // Params is a multimap, so the old value has to be erased first; emplace alone would send the
    // field twice.
    form.erase(c.field);
    form.emplace(c.field, c.value);
    form.erase("name");
    // The name is changed as well, so that a save which should not have happened would show in the
    // stored record after the loop.
    form.emplace("name", "Nie zapisana");
    auto refused = post(form);
    // A refusal is answered with the page itself and not with a redirect; that is how the typed
    // values can return in the same response.
    EXPECT_EQ(refused->status, 200) << c.value;
    const std::string& page = refused->body;
    EXPECT_TRUE(has(page, c.message)) << c.value;
    EXPECT_TRUE(has(page, "data-category=\"danger\"")) << c.value;
    // The form comes back as typed: no other field has to be typed again.
    EXPECT_TRUE(has(page, "id=\"seller-name\" name=\"name\" value=\"Nie zapisana\"")) << c.value;
    EXPECT_TRUE(has(page, "name=\"" + c.field + "\" value=\"" + c.value + "\"")) << c.value;
  }
  EXPECT_EQ(web::get_seller_defaults_record()["name"], "Moja Firma & Co");
  httplib::Params foreign = full_form();
  foreign.erase("bank_account");
  foreign.emplace("bank_account", "DE89 3704 0044 0532 0130 00");
  post_and_follow(foreign);
  // An IBAN from another country passes and is stored with its spaces, as typed.
  EXPECT_EQ(web::get_seller_defaults_record()["bank_account"], "DE89 3704 0044 0532 0130 00");
}

TEST_F(SellerSettings, ClearingAndStaleForms) {
  post_and_follow(full_form());
  // The action is trimmed and compared without regard to case, so " CLEAR " works like "clear".
  EXPECT_TRUE(has(post_and_follow({{"action", " CLEAR "}}), "Domyślne dane sprzedawcy zostały wyczyszczone."));
  // After clearing there is no record at all. Readers still get usable values:
  // get_seller_defaults_record turns that into an empty object, and seller_info turns an empty
  // object into empty strings.
  EXPECT_FALSE(core::config_manager().get_seller_defaults());
  EXPECT_EQ(web::get_seller_defaults_record(), json::object());
  EXPECT_EQ(web::seller_info(json::object())["name"], "");
  EXPECT_TRUE(has(client.get(PAGE)->body, "id=\"seller-name\" name=\"name\" value=\"\""));

  // The token is fetched by hand because the post helper would fetch a new one each time. Both
  // posts carry valid data, so the token already used is the only reason for the second to fail,
  // and "Raz" must remain.
  const std::string used = form_token(PAGE, "seller-form");
  auto first = client.post_form(PAGE, {{"csrf_token", used}, {"nip", "1234567890"}, {"name", "Raz"}});
  EXPECT_TRUE(has(follow(first, PAGE), "zapisane!"));
  auto second = client.post_form(PAGE, {{"csrf_token", used}, {"nip", "1234567890"}, {"name", "Dwa"}});
  EXPECT_TRUE(has(follow(second, PAGE), "Sesja formularza wygasla. Odswiez strone i sprobuj ponownie."));
  EXPECT_EQ(web::get_seller_defaults_record()["name"], "Raz");
}

TEST_F(SellerSettings, TheGusKeyIsStoredEncryptedAndNeverShown) {
  const std::string key = "SecretGusKey12345678";
  EXPECT_TRUE(has(client.get(PAGE)->body, "Brak zapisanego klucza."));
  EXPECT_TRUE(has(post_and_follow({{"action", "gus"}, {"gus_api_key", " " + key + " "}, {"gus_environment", "production"}}, "gus-form"),
                  "Ustawienia GUS zapisane."));
  auto config = core::config_manager().get_gus_config();
  EXPECT_EQ(config.api_key, key);
  EXPECT_TRUE(config.use_production);
  // The file is read as raw text, past the config manager, which would hand the key back
  // decrypted.
  EXPECT_FALSE(has(testsupport::read_file(core::config_manager().config_path()), key));
  std::string page = client.get(PAGE)->body;
  EXPECT_FALSE(has(page, key));
  // The page says that a key exists through its text alone; the input stays empty, so even the
  // HTML source does not hold the key.
  EXPECT_TRUE(has(page, "name=\"gus_api_key\" value=\"\""));
  EXPECT_TRUE(has(page, "Klucz jest zapisany."));
  EXPECT_TRUE(has(page, "value=\"production\" checked"));

  // An empty field keeps the key; the switch changes the service.
  post_and_follow({{"action", "gus"}, {"gus_api_key", ""}, {"gus_environment", "test"}}, "gus-form");
  // Because the key is never put back into the form, a user who only switches the environment
  // sends an empty key field. Reading that as "delete" would lose the key on each such save.
  config = core::config_manager().get_gus_config();
  EXPECT_EQ(config.api_key, key);
  EXPECT_FALSE(config.use_production);
  EXPECT_TRUE(has(client.get(PAGE)->body, "value=\"test\" checked"));

  // Removal wins over a key typed in the same post: "other" must not be stored.
  EXPECT_TRUE(has(post_and_follow({{"action", "gus"}, {"gus_api_key", "other"}, {"gus_remove_key", "1"}}, "gus-form"),
                  "Ustawienia GUS zapisane (bez klucza API)."));
  EXPECT_EQ(core::config_manager().get_gus_config().api_key, "");
  EXPECT_FALSE(core::config_manager().has_gus_key());
  EXPECT_FALSE(core::config_manager().get_seller_defaults()) << "the GUS form leaves the seller record alone";
}

TEST_F(SellerSettings, DashboardLinksToTheCataloguesAndTheSellerData) {
  // Without stored credentials "/" redirects to the KSeF settings, and there would be no dashboard
  // to search.
  core::config_manager().save_ksef_credentials("1234567890", "20250101-EC-ABCDEF|nip-1234567890|0123456789abcdef");
  std::string dashboard = client.get("/")->body;
  EXPECT_TRUE(has(dashboard, "id=\"link-contractors\""));
  EXPECT_TRUE(has(dashboard, "href=\"/katalog-towarow\" id=\"link-products\""));
  EXPECT_TRUE(has(dashboard, "Uzupełnij dane sprzedawcy"));
  post_and_follow(full_form());
  // Once a seller is stored, the link shows the name in place of the prompt to fill it in, escaped
  // for HTML.
  EXPECT_TRUE(has(client.get("/")->body, "Dane sprzedawcy<span class=\"ms-1 text-muted\">Moja Firma &amp; Co</span>"));
}

}  // namespace
