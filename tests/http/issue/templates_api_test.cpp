// The invoice templates API: the token every change needs, the profile check and its rewritten
// profile, and each endpoint's answers and messages.
#include <gtest/gtest.h>

#include "db/invoice_templates.h"
#include "issue_http_fixture.h"

namespace {

using namespace issue_http;

// Needs nothing beyond the shared fixture; the name groups these tests under their own suite.
class TemplatesApi : public IssueHttpTest {};

// Tries each endpoint with no token and with a wrong one, then looks at the stored template to see
// that none of the ten requests had an effect.
TEST_F(TemplatesApi, ChangesNeedTheTemplatesToken) {
  const json body = {{"name", "Bez tokenu"}, {"profile", minimal_profile()}};
  const std::int64_t id = create_template("Istniejący");
  // A null body stands for a request sent without one. Validation is in the list although it
  // stores nothing, because it asks for the token too.
  struct Case { std::string method, path; json body; };
  const Case cases[] = {{"POST", "/api/invoice-templates", body},
                        {"PUT", "/api/invoice-templates/" + std::to_string(id), {{"name", "Zmieniony"}}},
                        {"DELETE", "/api/invoice-templates/" + std::to_string(id), nullptr},
                        {"POST", "/api/invoice-templates/" + std::to_string(id) + "/set-default", nullptr},
                        {"POST", "/api/invoice-templates/validate", {{"profile", minimal_profile()}}}};
  for (const auto& c : cases) {
    for (const std::string& token : {std::string(), std::string("zly-token")}) {
      httplib::Headers headers;
      if (!token.empty()) headers.emplace("X-CSRF-Token", token);
      // Sent directly, because templates_api would fetch a valid token or leave the header out,
      // and could not send a wrong one.
      auto r = client.send(c.method, c.path, c.body.is_null() ? "" : c.body.dump(), "application/json", headers);
      EXPECT_EQ(r->status, 403) << c.method << " " << c.path;
      EXPECT_EQ(json_of(r)["message"], "Brak lub nieprawidlowy token CSRF.");
      // Validation keeps its own answer shape even when refused, so a caller that reads only
      // "valid" does not take the refusal for a pass.
      if (c.path.ends_with("validate")) EXPECT_EQ(json_of(r)["valid"], false);
    }
  }
  // Passing false lists inactive templates as well. One entry rules out the create and the delete;
  // its name and default flag rule out the update and the set-default.
  const auto all = db::list_invoice_templates(false);
  ASSERT_EQ(all.size(), 1u) << "nothing stored";
  EXPECT_EQ(all[0]["name"], "Istniejący");
  EXPECT_EQ(all[0]["is_default"], 0);
}

TEST_F(TemplatesApi, CreateChecksTheNameAndTheProfileAndStoresTheRewrittenProfile) {
  // Two spellings of one field. The older chkThirdNazwa is rewritten to chkThirdName, and as that
  // is selected too, the stored list must hold it once, not twice.
  json profile = minimal_profile({"chkThirdNazwa", "chkThirdName"});
  // A key the field check has no use for; it has to come through the rewriting unchanged.
  profile["layout"] = "compact";
  // Exercises the lenient side of the input: spaces around the name are trimmed, the text "1"
  // counts as true for is_default, and schema version 0 is stored as 1.
  auto r = templates_api("POST", "/api/invoice-templates",
                         {{"name", "  Usługi  "}, {"description", " Opis "}, {"profile", profile}, {"is_default", "1"},
                          {"schema_version", 0}});
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(json_of(r)["message"], "Szablon został zapisany.");
  const auto stored = db::get_invoice_template(json_of(r)["template_id"]);
  EXPECT_EQ((*stored)["name"], "Usługi");
  EXPECT_EQ((*stored)["is_default"], 1);
  EXPECT_EQ((*stored)["schema_version"], 1);
  EXPECT_EQ((*stored)["profile"]["layout"], "compact");
  const json& ids = (*stored)["profile"]["selected_field_ids"];
  EXPECT_EQ(std::count(ids.begin(), ids.end(), json("chkThirdName")), 1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), json("chkThirdNazwa")), 0);

  // Breaks two rules at once. Erasing index 0 removes the required chkAdresL1, and chkFaP19 is
  // selected without its parent chkFaAdnotacje. Both errors must be returned together, in this
  // order.
  json missing = minimal_profile({"chkFaP19"});
  missing["selected_field_ids"].erase(0);
  struct Case { json body; int status; std::string message; json errors; };
  // Each body fails at one check and is otherwise acceptable. A profile of the wrong type and a
  // profile left out give the same message; errors are listed only where the profile's fields were
  // examined.
  const Case cases[] = {
      {{{"name", "  "}, {"profile", minimal_profile()}}, 400, "Nazwa szablonu jest wymagana.", nullptr},
      {{{"name", "A"}, {"profile", json::array()}}, 400, "Profil szablonu musi być obiektem.", nullptr},
      {{{"name", "A"}}, 400, "Profil szablonu musi być obiektem.", nullptr},
      {{{"name", "A"}, {"profile", missing}}, 400, "Profil szablonu zawiera błędy.",
       {"Brak wymaganego pola: chkAdresL1", "Pole chkFaP19 wymaga zaznaczenia pola nadrzędnego chkFaAdnotacje."}},
      {{{"name", "A"}, {"profile", minimal_profile()}, {"schema_version", "dwa"}}, 400,
       "Wersja schematu (schema_version) musi być liczbą całkowitą.", nullptr},
  };
  for (const auto& c : cases) {
    auto bad = templates_api("POST", "/api/invoice-templates", c.body);
    EXPECT_EQ(bad->status, c.status) << c.body.dump();
    EXPECT_EQ(json_of(bad)["message"], c.message) << c.body.dump();
    if (!c.errors.is_null()) EXPECT_EQ(json_of(bad)["errors"], c.errors);
  }
  // templates_api can only send JSON it has serialised itself, so the broken text goes through the
  // client with a token fetched by hand.
  httplib::Headers headers = {{"X-CSRF-Token", templates_token()}};
  auto not_json = client.send("POST", "/api/invoice-templates", "{name:", "application/json", headers);
  EXPECT_EQ(not_json->status, 500);
  // The parser's own text follows this beginning, so only the beginning is compared.
  EXPECT_TRUE(json_of(not_json)["message"].get<std::string>().starts_with("Błąd zapisu szablonu: "));
  // Still only the template from the first request: none of the refused bodies was stored.
  EXPECT_EQ(db::list_invoice_templates(false).size(), 1u);
}

// One template passes through its whole life: read, hidden, updated, made default and deleted. The
// steps build on each other, so their order matters.
TEST_F(TemplatesApi, ReadUpdateDefaultAndDelete) {
  const std::int64_t first = create_template("Pierwszy", minimal_profile(), true);
  const std::int64_t second = create_template("Drugi");
  const std::string path = "/api/invoice-templates/" + std::to_string(second);

  auto one = client.get(path);
  EXPECT_EQ(json_of(one)["template"]["name"], "Drugi");
  EXPECT_EQ(json_of(client.get("/api/invoice-templates/999"))["message"], "Szablon nie istnieje.");
  EXPECT_EQ(client.get("/api/invoice-templates/999")->status, 404);

  // A partial update: only the flag is given, and the name is still "Drugi" in the listing below.
  auto hidden = templates_api("PUT", path, {{"is_active", false}});
  EXPECT_EQ(json_of(hidden)["message"], "Szablon został zaktualizowany.");
  // The answer is kept in a variable because the loop refers into it; looping over a part of a
  // temporary would leave that reference dangling.
  auto names = [&](const std::string& query) {
    std::vector<std::string> out;
    const json answer = json_of(client.get("/api/invoice-templates" + query));
    for (const auto& t : answer["templates"]) out.push_back(t["name"]);
    return out;
  };
  EXPECT_EQ(names(""), std::vector<std::string>{"Pierwszy"});
  // Decodes to " NO ", which is still read as no after trimming and ignoring case. Without the
  // parameter only active templates are listed.
  EXPECT_EQ(names("?active_only=%20NO%20"), (std::vector<std::string>{"Pierwszy", "Drugi"}));
  EXPECT_EQ(names("?active_only=yes"), std::vector<std::string>{"Pierwszy"});

  struct Case { json body; int status; std::string message; };
  // Null does not mean the same everywhere: a null name or description counts as not given, while
  // a null profile counts as given and is refused. Only the last body changes anything; it renames
  // the template and makes it active again.
  const Case cases[] = {
      {json::object(), 400, "Brak danych do aktualizacji."},
      {{{"name", nullptr}, {"description", nullptr}}, 400, "Brak danych do aktualizacji."},
      {{{"profile", nullptr}}, 400, "Profil szablonu zawiera błędy."},
      {{{"name", " "}}, 400, "Nazwa szablonu jest wymagana."},
      {{{"name", " Drugi bis "}, {"is_active", 1}}, 200, "Szablon został zaktualizowany."},
  };
  for (const auto& c : cases) {
    auto r = templates_api("PUT", path, c.body);
    EXPECT_EQ(r->status, c.status) << c.body.dump();
    EXPECT_EQ(json_of(r)["message"], c.message) << c.body.dump();
  }
  // The reason behind the null profile's refusal is in the errors list; its message is the general
  // one for a faulty profile.
  EXPECT_EQ(json_of(templates_api("PUT", path, {{"profile", nullptr}}))["errors"],
            json({"Profil szablonu musi być obiektem JSON."}));
  EXPECT_EQ((*db::get_invoice_template(second))["name"], "Drugi bis");
  // An update tells the caller that the id is unknown, whereas deleting and setting the default,
  // further down, answer success for such an id.
  auto gone = templates_api("PUT", "/api/invoice-templates/999", {{"name", "X"}});
  EXPECT_EQ(gone->status, 404) << "nothing to update is not reported as updated";

  // Making the second template the default has to take the flag from the first, so that the two do
  // not both hold it.
  EXPECT_EQ(json_of(templates_api("POST", path + "/set-default", nullptr))["message"], "Ustawiono szablon domyślny.");
  EXPECT_EQ((*db::get_invoice_template(second))["is_default"], 1);
  EXPECT_EQ((*db::get_invoice_template(first))["is_default"], 0);
  EXPECT_EQ(json_of(templates_api("DELETE", path, nullptr))["message"], "Szablon został usunięty.");
  // Repeating the delete changes nothing and still succeeds, so a caller can send it again without
  // handling a special case.
  EXPECT_EQ(json_of(templates_api("DELETE", path, nullptr))["status"], "success") << "also for an id without a template";
  EXPECT_EQ(json_of(templates_api("POST", "/api/invoice-templates/999/set-default", nullptr))["status"], "success");
  EXPECT_FALSE(db::get_invoice_template(second));
}

// Validation gives the outcome of the profile check without storing a template. A faulty profile
// gives 400 and an unreadable body 500, both with "valid" set to false.
TEST_F(TemplatesApi, ValidateAnswersWithTheRewrittenProfileOrItsErrors) {
  auto ok = templates_api("POST", "/api/invoice-templates/validate", {{"profile", minimal_profile({"chkAuthNazwa"})}});
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(json_of(ok)["valid"], true);
  // The extra id was appended last and is rewritten in place, so chkAuthNazwa comes back as
  // chkAuthName at the end of the list.
  EXPECT_EQ(json_of(ok)["profile"]["selected_field_ids"].back(), "chkAuthName");
  auto bad = templates_api("POST", "/api/invoice-templates/validate", {{"profile", {{"selected_field_ids", {"chkNIP"}}}}});
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(json_of(bad)["valid"], false);
  // One error for each required id that is missing: 18 are required and only chkNIP is selected,
  // which leaves 17.
  EXPECT_EQ(json_of(bad)["errors"].size(), 17u);
  httplib::Headers headers = {{"X-CSRF-Token", templates_token()}};
  auto broken = client.send("POST", "/api/invoice-templates/validate", "nie json", "application/json", headers);
  EXPECT_EQ(broken->status, 500);
  EXPECT_EQ(json_of(broken)["valid"], false);
  EXPECT_TRUE(json_of(broken)["message"].get<std::string>().starts_with("Błąd walidacji szablonu: "));
}

// Checks the list from which the editor offers fields: whether a field is mandatory, its label,
// and the role that sets item and block fields apart.
TEST_F(TemplatesApi, TheEditorGetsTheFieldsATemplateCanSelect) {
  const json fields = json_of(client.get("/api/invoice-template-fields"))["fields"];
  // Gives null for an id that is not in the list, so a missing field fails a comparison and its
  // absence can be tested directly.
  auto entry = [&](const std::string& id) {
    for (const auto& f : fields)
      if (f["id"] == id) return f;
    return json();
  };
  EXPECT_EQ(entry("chkNIP")["mandatory"], true);
  EXPECT_EQ(entry("chkFaWZ")["label"], "WZ (Numery dokumentow magazynowych WZ)");
  EXPECT_EQ(entry("chkFaGTU")["role"], "item");
  EXPECT_EQ(entry("chkFaObciazenia")["role"], "block");
  EXPECT_TRUE(entry("chkFaP22BMK").is_null()) << "no element of the document takes it";
}

}  // namespace
