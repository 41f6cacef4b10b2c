// The dashboard's entry, the KSeF settings form, the KSeF login against the fake KSeF, the
// login state, clearing the database and the three toggles.
#include <cstdlib>

#include <gtest/gtest.h>

#include "core/config_manager.h"
#include "dashboard_fixture.h"
#include "db/drafts.h"
#include "db/invoice_store.h"
#include "db/invoice_templates.h"
#include "db/meta_store.h"
#include "db/selection_store.h"
#include "fake_ksef.h"
#include "support/temp_dir.h"

namespace {

using namespace dashboard_test;
using testsupport::find_attribute_after;

// Three segments parted by bars, the middle one "nip-" and ten digits. The last segment is what
// the settings test looks for in the page, so it must not occur there for another reason.
constexpr const char* GOOD_TOKEN = "20250101-EC-ABCDEF|nip-1234567890|0123456789abcdef";

// Each call renders the form anew and returns the token of that rendering, taken from the first
// value attribute after the form's id.
std::string settings_token(testsupport::TestServer::Client& client) {
  auto r = client.get("/ksef-settings");
  return find_attribute_after(r->body, "id=\"ksef-settings-form\"", "value");
}

// The page the redirect leads to, with its flash messages.
std::string follow(testsupport::TestServer::Client& client, const httplib::Result& r) {
  EXPECT_EQ(r->status, 302);
  return client.get(r->get_header_value("Location"))->body;
}

// Gives the server's own session object by reference, so tests can read values that no page shows
// and plant others without a login. The cookie is "name=id" and the id starts after the equals
// sign; with no such sign npos + 1 wraps to 0 and the whole text is used.
web::Session& session_of(testsupport::TestServer& server, testsupport::TestServer::Client& client) {
  std::string cookie = client.cookie();
  return *server.context().sessions->find_or_create(cookie.substr(cookie.find('=') + 1)).session;
}

class KsefPages : public DashboardTest {};

TEST_F(KsefPages, FirstStartLeadsToTheSettingsPageWithTheWarning) {
  // Undoes what the fixture's constructor stored, to get the state of a first start.
  core::config_manager().clear_ksef_credentials();
  auto r = client.get("/");
  EXPECT_EQ(r->get_header_value("Location"), "/ksef-settings");
  std::string html = follow(client, r);
  EXPECT_NE(html.find("data-category=\"warning\""), std::string::npos);
  EXPECT_NE(html.find("Wprowadź dane do logowania KSeF"), std::string::npos);
  // A GET of /login leads to the dashboard even without credentials; logging in takes a POST.
  EXPECT_EQ(client.get("/login")->get_header_value("Location"), "/");
}

TEST_F(KsefPages, SettingsChecksRunInOrderAndTheTokenIsNeverShown) {
  struct Case { std::string nip, token, message; };
  // Each row meets the conditions tested before its own, so its message also pins the order.
  // "a|nip|b" has a poor middle segment too, but its length is reported first, and the 513 letters
  // lack bars yet fail on length as well. A plain space and a no-break space (C2 A0 in UTF-8) both
  // count as white space. That literal is split before "abc" because a hex escape would otherwise
  // swallow those letters as digits. "||" at the end leaves empty segments, which is a matter of
  // format, while "pesel-" has the right shape and fails only on the NIP segment.
  const Case cases[] = {
      {"", GOOD_TOKEN, "Wypełnij wszystkie pola"},
      {"123456789", GOOD_TOKEN, "NIP KSeF musi zawierac dokladnie 10 cyfr."},
      {"12345678901", GOOD_TOKEN, "NIP KSeF musi zawierac dokladnie 10 cyfr."},
      {"1234567890", "a|nip|b", "Token KSeF ma nieprawidlowa dlugosc."},
      {"1234567890", std::string(513, 'a'), "Token KSeF ma nieprawidlowa dlugosc."},
      {"1234567890", "20250101-EC-ABCDEF|nip-123 4567890|0123456789", "Token KSeF nie moze zawierac spacji ani bialych znakow."},
      {"1234567890", "20250101-EC-ABCDEF|nip-1234567890\xC2\xA0" "abc|x", "Token KSeF nie moze zawierac spacji ani bialych znakow."},
      {"1234567890", "20250101-EC-ABCDEF|nip-1234567890abcdef", "Token KSeF ma nieprawidlowy format."},
      {"1234567890", "20250101-EC-ABCDEF|nip-1234567890||", "Token KSeF ma nieprawidlowy format."},
      {"1234567890", "20250101-EC-ABCDEF|pesel-12345678|0123456789abcdef", "Token KSeF ma nieprawidlowy segment NIP."},
  };
  for (const auto& c : cases) {
    // Every post needs its own rendering; with a used token the answer would be the expired-form
    // message and hide the one under test.
    auto r = client.post_form("/ksef-settings", {{"csrf_token", settings_token(client)}, {"ksef_nip", c.nip}, {"ksef_token", c.token}});
    EXPECT_EQ(r->get_header_value("Location"), "/ksef-settings") << c.message;
    EXPECT_NE(follow(client, r).find(c.message), std::string::npos) << c.message;
  }
  // Capitals in the middle segment pass; surrounding white space is trimmed.
  const std::string token = "20250101-EC-ABCDEF|NIP-9876543210|0123456789abcdef";
  std::string csrf = settings_token(client);
  // The newline after the token must be trimmed before the white space check, or that check would
  // refuse it. csrf is kept for the second post below.
  auto ok = client.post_form("/ksef-settings", {{"csrf_token", csrf}, {"ksef_nip", " 9876543210 "}, {"ksef_token", token + "\n"}});
  EXPECT_EQ(ok->get_header_value("Location"), "/");
  auto creds = core::config_manager().get_ksef_credentials();
  EXPECT_EQ(creds->nip, "9876543210");
  EXPECT_EQ(creds->token, token);
  std::string dashboard = client.get("/")->body;
  EXPECT_NE(dashboard.find("Dane KSeF zapisane! Możesz teraz zalogować się."), std::string::npos);

  std::string settings = client.get("/ksef-settings")->body;
  EXPECT_NE(settings.find("value=\"9876543210\""), std::string::npos);
  // Only the last segment is searched for, so a page that masked the start of the token and showed
  // the rest would fail too.
  EXPECT_EQ(settings.find("0123456789abcdef"), std::string::npos);

  // The same rendered form a second time: refused.
  auto again = client.post_form("/ksef-settings", {{"csrf_token", csrf}, {"ksef_nip", "1111111111"}, {"ksef_token", token}});
  EXPECT_NE(follow(client, again).find("Sesja formularza wygasla. Odswiez strone i sprobuj ponownie."), std::string::npos);
  EXPECT_EQ(core::config_manager().get_ksef_credentials()->nip, "9876543210");
}

TEST_F(KsefPages, LoginAgainstTheFakeKsefAndLogout) {
  fake_ksef::FakeKsef fake;
  fake.set_credentials("1234567890", GOOD_TOKEN);
  // The address has to be in the environment before the first login. Being declared after fake,
  // env is destroyed before it, so the variable does not outlive the server it points to.
  testsupport::ScopedEnv env("KSEF_API_URL", fake.base_url().c_str());

  // The token is well formed but ends differently from the registered one, so it is the fake KSeF
  // that turns it down and not a check of format.
  core::config_manager().save_ksef_credentials("1234567890", "20250101-EC-ABCDEF|nip-1234567890|wrongsecret00000");
  auto failed = client.send("POST", "/login", "", "application/x-www-form-urlencoded");
  EXPECT_EQ(failed->get_header_value("Location"), "/ksef-settings");
  std::string html = follow(client, failed);
  EXPECT_NE(html.find("Błąd logowania do KSeF: "), std::string::npos);
  EXPECT_NE(html.find("Sprawdź poprawność danych KSeF w ustawieniach."), std::string::npos);
  // The error text is shown to the user and must not quote the token that failed.
  EXPECT_EQ(html.find("wrongsecret"), std::string::npos);
  // A failed login keeps the stored data, which the user is sent to correct.
  EXPECT_TRUE(core::config_manager().has_ksef_credentials());

  core::config_manager().save_ksef_credentials("1234567890", GOOD_TOKEN);
  auto ok = client.send("POST", "/login", "", "application/x-www-form-urlencoded");
  EXPECT_EQ(ok->get_header_value("Location"), "/");
  std::string dashboard = follow(client, ok);
  EXPECT_NE(dashboard.find("Logowanie do KSeF zakończone sukcesem!"), std::string::npos);
  EXPECT_NE(dashboard.find("id=\"logged-nip\">1234567890<"), std::string::npos);
  auto status = nlohmann::json::parse(client.get("/api/ksef-login-status")->body);
  // Comparing the whole object means that an extra field, such as a token, would fail here.
  EXPECT_EQ(status, (nlohmann::json{{"success", true}, {"logged_in", true}, {"ksef_nip", "1234567890"}}));
  EXPECT_EQ(dashboard.find(session_of(server, client).get("access_token")), std::string::npos);
  // The refresh token stays in the server's session: never in a page, the cookie or a file.
  const std::string refresh = session_of(server, client).get("refresh_token");
  // Checked first because an empty string is found at position 0 of any text, which would make the
  // searches below fail for a misleading reason.
  EXPECT_FALSE(refresh.empty());
  EXPECT_EQ(dashboard.find(refresh), std::string::npos);
  EXPECT_EQ(client.cookie().find(refresh), std::string::npos);
  // Walks the whole storage directory, database and configuration alike, since the token could
  // have been written to a file that no test thinks of by name.
  for (const auto& file : std::filesystem::recursive_directory_iterator(server.storage_dir())) {
    if (file.is_regular_file()) EXPECT_EQ(testsupport::read_file(file.path()).find(refresh), std::string::npos) << file.path();
  }

  auto out = client.send("POST", "/logout", "", "application/x-www-form-urlencoded");
  EXPECT_NE(follow(client, out).find("Wylogowano z KSeF"), std::string::npos);
  EXPECT_FALSE(nlohmann::json::parse(client.get("/api/ksef-login-status")->body)["logged_in"]);
}

TEST_F(KsefPages, LoginWithoutStoredDataAndStatusWithOnlyAnAccessToken) {
  core::config_manager().clear_ksef_credentials();
  auto r = client.send("POST", "/login", "", "application/x-www-form-urlencoded");
  EXPECT_NE(follow(client, r).find("Brak danych KSeF. Wprowadź dane w ustawieniach."), std::string::npos);

  // An access token alone is not a login: the status stays false and the NIP empty.
  session_of(server, client).set("access_token", "only-token");
  auto status = nlohmann::json::parse(client.get("/api/ksef-login-status")->body);
  EXPECT_EQ(status, (nlohmann::json{{"success", true}, {"logged_in", false}, {"ksef_nip", ""}}));
}

TEST_F(KsefPages, ClearingTheDatabaseNeedsTheFormTokenAndKeepsNumberingSettings) {
  // One item of each kind that clearing must remove is set up here, together with the invoice
  // counters, which it must keep.
  seed_meta("M1", "Subject1", days_ago(1));
  db::save_invoice_to_db("M1", fa_xml("S", "B", "G"), "1");
  db::toggle_supplier("1111111111");
  core::config_manager().modify_config([](nlohmann::json& c) { c["invoice_counters"] = {{"FA", 7}}; });
  core::config_manager().save_seller_defaults({{"nazwa", "Firma"}});
  const std::int64_t template_id = db::create_invoice_template("Szablon", nlohmann::json::object());
  // The draft refers to the template, so clearing has to remove both while that link exists.
  const auto draft = db::save_draft_with_items({std::nullopt,
                                                {{"nip_seller", "1234567890"}, {"seller_name", "S"},
                                                 {"seller_address_line1", "A"}, {"invoice_type", "FA"},
                                                 {"issue_date", "2026-01-02"}, {"buyer_nip", ""},
                                                 {"buyer_name", "B"}, {"invoice_number", "FV/1"}},
                                                {{{"description", "x"}, {"quantity", 1}}},
                                                template_id});
  // Marked as sent with a KSeF number, so that clearing is tried on a draft that is no longer just
  // work in progress.
  db::mark_draft_as_sent(draft.id, "1234567890-20260102-AB");
  // Planted by hand instead of through a login; clearing must take both out of the session again.
  session_of(server, client).set("access_token", "t");
  session_of(server, client).set("ksef_nip", "1234567890");
  std::string token = find_attribute_after(client.get("/")->body, "id=\"clear-db-form\"", "value");

  // The token is the right one but comes in the header, with an empty body. This route wants it as
  // a form field, so nothing may be deleted. The refusal does not use the token up: the next post
  // succeeds with the same one.
  auto header_only = client.send("POST", "/wyczysc_baze", "", "application/x-www-form-urlencoded", {{"X-CSRF-Token", token}});
  EXPECT_NE(follow(client, header_only).find("Nieprawidłowy token bezpieczeństwa (CSRF)."), std::string::npos);
  EXPECT_TRUE(db::has_any_invoices());

  auto r = client.post_form("/wyczysc_baze", {{"csrf_token", token}});
  EXPECT_EQ(r->get_header_value("Location"), "/");
  EXPECT_FALSE(db::has_any_invoices());
  EXPECT_FALSE(db::get_invoice_from_db("M1"));
  EXPECT_FALSE(db::get_draft_invoice_by_id(draft.id)) << "even an accepted draft, as the user asked";
  EXPECT_TRUE(db::list_invoice_templates(false).empty());
  EXPECT_TRUE(db::get_selected_suppliers().empty());
  EXPECT_FALSE(core::config_manager().has_ksef_credentials());
  EXPECT_FALSE(core::config_manager().get_seller_defaults());
  // Credentials and seller data leave the configuration but the counters stay at 7, so the file is
  // changed selectively and not simply deleted.
  EXPECT_EQ(core::config_manager().load_config()->at("invoice_counters"), (nlohmann::json{{"FA", 7}}));
  EXPECT_FALSE(session_of(server, client).has("access_token"));
  EXPECT_FALSE(session_of(server, client).has("ksef_nip"));
  // The next dashboard view sends the user to the settings page, with both messages shown there.
  std::string settings = follow(client, client.get("/"));
  // With the credentials gone "/" redirects without rendering, so the message left by the clearing
  // waits in the session and appears on the settings page beside the warning added by that
  // redirect.
  EXPECT_NE(settings.find("Wykonano pelne czyszczenie danych"), std::string::npos);
  EXPECT_NE(settings.find("Wprowadź dane do logowania KSeF"), std::string::npos);
}

TEST_F(KsefPages, TogglesAnswerJsonAndRefuseBadBodies) {
  // Returns status and parsed body as a pair so that one comparison covers both. Parsing throws on
  // text that is not JSON, so error answers have to be JSON as well.
  auto json = [&](const std::string& path, const std::string& body) {
    auto r = client.post_json(path, body);
    return std::make_pair(r->status, nlohmann::json::parse(r->body));
  };
  EXPECT_EQ(json("/toggle_supplier", R"({"nip":"1111111111"})"),
            std::make_pair(200, nlohmann::json{{"success", true}, {"selected", true}}));
  // The same request again takes the selection back: the first answer was true, this one is false.
  EXPECT_EQ(json("/toggle_supplier", R"({"nip":"1111111111"})").second["selected"], false);
  EXPECT_EQ(json("/toggle_odbiorca", R"({"nip":"2222222222"})").second["selected"], true);
  EXPECT_TRUE(db::is_odbiorca_selected("2222222222"));
  // Suppliers and buyers are kept apart: the buyer stays selected while the supplier, toggled
  // twice, is off.
  EXPECT_FALSE(db::is_supplier_selected("1111111111"));
  EXPECT_EQ(json("/toggle_supplier", R"({"nip":""})"), std::make_pair(400, nlohmann::json{{"error", "Brak NIP"}}));
  // "[]" is valid JSON without a NIP to read and gives 400, whereas text that does not parse at
  // all gives 500.
  EXPECT_EQ(json("/toggle_odbiorca", "[]").first, 400);
  EXPECT_EQ(json("/toggle_supplier", "not json").first, 500);

  // Without a downloaded XML the answer is 1 and nothing is stored.
  seed_meta("P1", "Subject2", days_ago(1));
  // The repeated 1 is the proof that nothing was stored: a stored 1 would be turned to 0 by the
  // second call, as happens below once the XML exists.
  EXPECT_EQ(json("/toggle_payment", R"({"ksef_number":"P1"})").second["status"], 1);
  EXPECT_EQ(json("/toggle_payment", R"({"ksef_number":"P1"})").second["status"], 1);
  db::save_invoice_to_db("P1", fa_xml("S", "B", "G"), "2");
  // The first toggle after the XML arrives gives 1 and the next 0, so the two earlier answers left
  // no trace.
  EXPECT_EQ(json("/toggle_payment", R"({"ksef_number":"P1"})"),
            std::make_pair(200, nlohmann::json{{"success", true}, {"status", 1}}));
  EXPECT_EQ(json("/toggle_payment", R"({"ksef_number":"P1"})").second["status"], 0);
  EXPECT_EQ(json("/toggle_payment", "{}"),
            std::make_pair(400, nlohmann::json{{"success", false}, {"error", "Brak ksef_number"}}));
  auto broken = json("/toggle_payment", "{");
  // A body that breaks off still gets a JSON answer with success false, which the page's script
  // can read like the 400 above.
  EXPECT_EQ(broken.first, 500);
  EXPECT_EQ(broken.second["success"], false);
}

}  // namespace
