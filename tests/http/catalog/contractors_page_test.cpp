// The contractor catalogue page and its look-ups: add, edit, search and delete through the
// page's one-use tokens, NIPs kept as checked digits, and every answer's message.
#include <gtest/gtest.h>

#include "catalog_fixture.h"
#include "db/contractor_store.h"

namespace {

using namespace catalog_test;

constexpr const char* PAGE = "/katalog-kontrahentow";
constexpr const char* FORM = "contractor-form";

class ContractorsPage : public CatalogTest {
 protected:
  // The default "<page>" is a marker that makes the helper load the page and use its fresh token;
  // any other text, the empty string included, is sent as the token itself. The parameters are
  // taken by value so that adding the token leaves the caller's set unchanged.
  httplib::Result post(httplib::Params params, const std::string& token = "<page>") {
    params.emplace("csrf_token", token == "<page>" ? form_token(PAGE, FORM) : token);
    return client.post_form(PAGE, params);
  }
  // Suits posts that end in a redirect, refused ones included, because the message appears on the
  // page that follows.
  std::string post_and_follow(const httplib::Params& params) { return follow(post(params), PAGE); }
};

TEST_F(ContractorsPage, AddSearchEditAndDelete) {
  // The spaces around the NIP and the name, the dashes and the markup characters are deliberate:
  // the checks below show what is stripped, what is stored as typed and what is escaped on output.
  std::string page = post_and_follow({{"nip", " 526-587-76-35 "}, {"name", " Kowalski & <Syn> "}, {"regon", "001234567"},
                                      {"email", "biuro@kowalski.pl"}, {"contractor_type", "Nabywca"}});
  EXPECT_TRUE(has(page, "Kontrahent &quot;Kowalski &amp; &lt;Syn&gt;&quot; został dodany!"));
  EXPECT_FALSE(has(page, "<Syn>"));
  EXPECT_TRUE(has(page, "data-category=\"success\""));
  auto rows = db::get_all_contractors();
  ASSERT_EQ(rows.size(), 1u);
  const int64_t id = rows[0]["id"];
  EXPECT_EQ(rows[0]["nip"], "5265877635") << "kept as its ten digits";
  EXPECT_EQ(rows[0]["name"], "Kowalski & <Syn>");
  EXPECT_EQ(rows[0]["country"], "PL") << "no country field: PL";
  EXPECT_TRUE(has(page, "<td class=\"text-nowrap contractor-nip\">5265877635</td>"));
  // The record is JSON inside an attribute, so its quotes have to be escaped or they would end the
  // attribute early.
  EXPECT_TRUE(has(page, "data-record=\"{&quot;address_line1&quot;:"));

  // This second contractor has neither the searched text nor a NIP, so its absence from the
  // results shows that the search filters.
  post_and_follow({{"nip", ""}, {"name", "Anna Nowak"}, {"country", "DE"}});
  // The query decodes to " KOWAL ", which finds "Kowalski" only if it is trimmed and matched
  // without regard to case.
  std::string found = client.get(std::string(PAGE) + "?search=%20KOWAL%20")->body;
  EXPECT_TRUE(has(found, "Kowalski &amp;"));
  EXPECT_FALSE(has(found, "Anna Nowak"));
  EXPECT_TRUE(has(found, "value=\"KOWAL\"")) << "the trimmed search text is shown";
  // The digits 58776 sit in the middle of 526-58776-35, so a NIP is matched on any part and not
  // just its beginning.
  EXPECT_TRUE(has(client.get(std::string(PAGE) + "?search=58776")->body, "Kowalski &amp;"));
  EXPECT_TRUE(has(client.get(std::string(PAGE) + "?search=zzz")->body, "Brak kontrahentów pasujących do wyszukiwania"));

  // The id is sent with spaces around it and must still be accepted. The email is left out on
  // purpose, for the check that follows the edit.
  page = post_and_follow({{"action", "edit"}, {"contractor_id", " " + std::to_string(id) + " "}, {"nip", "5265877635"},
                          {"name", "Kowalski i Syn"}, {"phone", "600 100 200"}});
  EXPECT_TRUE(has(page, "Kontrahent &quot;Kowalski i Syn&quot; został zaktualizowany!"));
  auto edited = *db::get_contractor(id);
  EXPECT_EQ(edited["phone"], "600 100 200");
  EXPECT_EQ(edited["email"], "") << "an edit replaces every column";

  // The edit used up its token, so a fresh one is read from the page; a DELETE carries it in a
  // header instead of a form field.
  auto deleted = send_delete(std::string(PAGE) + "?id=" + std::to_string(id), form_token(PAGE, FORM));
  EXPECT_EQ(deleted->status, 200);
  EXPECT_EQ(json_of(deleted), (nlohmann::json{{"status", "success"}, {"message", "Kontrahent \"Kowalski i Syn\" został usunięty"}}));
  EXPECT_FALSE(db::get_contractor(id));
}

TEST_F(ContractorsPage, NipIsCheckedAndUniqueAmongContractorsWithOne) {
  struct Case { std::string nip, message; };
  // The first three fail the ten-digit rule: too short, a letter among the digits, and a country
  // prefix, which is not stripped. The last has ten digits once its spaces are dropped, so it gets
  // as far as the check digit.
  const Case cases[] = {
      {"123", "NIP musi składać się z 10 cyfr (kreski i spacje są pomijane)."},
      {"52658776a5", "NIP musi składać się z 10 cyfr (kreski i spacje są pomijane)."},
      {"PL5265877635", "NIP musi składać się z 10 cyfr (kreski i spacje są pomijane)."},
      {"526 587 76 36", "Nieprawidłowy NIP: błędna cyfra kontrolna."},
  };
  for (const auto& c : cases) {
    std::string page = post_and_follow({{"nip", c.nip}, {"name", "Firma"}});
    EXPECT_TRUE(has(page, c.message)) << c.nip;
    EXPECT_TRUE(has(page, "data-category=\"danger\"")) << c.nip;
  }
  EXPECT_TRUE(db::get_all_contractors().empty());

  post_and_follow({{"nip", "5265877635"}, {"name", "Pierwsza"}});
  // The two differ only in their dashes, so the duplicate is found only if the normalised digits
  // are compared.
  EXPECT_TRUE(has(post_and_follow({{"nip", "526-587-76-35"}, {"name", "Druga"}}), "Kontrahent z NIP-em 5265877635 już istnieje!"));
  // A missing NIP and a blank one are both kept as empty text, and empty NIPs do not clash: one
  // contractor with a NIP plus two without make three.
  post_and_follow({{"name", "Konsument 1"}});
  post_and_follow({{"nip", " "}, {"name", "Konsument 2"}});
  EXPECT_EQ(db::get_all_contractors().size(), 3u);

  const int64_t consumer = db::get_all_contractors("Konsument 2")[0]["id"];
  // The same rule holds for an edit, where a contractor without a NIP tries to take one already in
  // use; the refusal must leave its stored NIP empty.
  std::string page = post_and_follow({{"action", "edit"}, {"contractor_id", std::to_string(consumer)}, {"nip", "5265877635"},
                                      {"name", "Konsument 2"}});
  EXPECT_TRUE(has(page, "Kontrahent z NIP-em 5265877635 już istnieje!"));
  EXPECT_EQ(db::get_contractor(consumer)->at("nip"), "");
}

TEST_F(ContractorsPage, ANameIsRequiredToAddOrEdit) {
  for (const char* name : {"", "   "}) {
    // The NIP is valid, so nothing but the empty or all-space name can be the reason for the
    // refusal.
    std::string page = post_and_follow({{"nip", "5265877635"}, {"name", name}});
    EXPECT_TRUE(has(page, "Nazwa kontrahenta jest wymagana.")) << '"' << name << '"';
    EXPECT_TRUE(has(page, "data-category=\"danger\""));
  }
  EXPECT_TRUE(db::get_all_contractors().empty());
  post_and_follow({{"name", "Anna Nowak"}});
  const int64_t id = db::get_all_contractors()[0]["id"];
  EXPECT_TRUE(has(post_and_follow({{"action", "edit"}, {"contractor_id", std::to_string(id)}, {"name", " "}}),
                  "Nazwa kontrahenta jest wymagana."));
  // The refused edit must not have written the blank name over the old one.
  EXPECT_EQ(db::get_contractor(id)->at("name"), "Anna Nowak");
}

TEST_F(ContractorsPage, EditOfAMissingOrMalformedIdChangesNothing) {
  // 999 is a well-formed id that names nobody, while "abc" is not an id at all, and each has its
  // own message.
  EXPECT_TRUE(has(post_and_follow({{"action", "edit"}, {"contractor_id", "999"}, {"name", "X"}}), "Nie znaleziono kontrahenta"));
  EXPECT_TRUE(has(post_and_follow({{"action", "edit"}, {"contractor_id", "abc"}, {"name", "X"}}),
                  "Nieprawidłowy identyfikator kontrahenta."));
  EXPECT_TRUE(db::get_all_contractors().empty());
  // Another action is ignored: the page is shown as for GET.
  auto other = post({{"action", "import"}, {"name", "X"}});
  // Status 200 and no redirect, which is why this case calls post directly and not
  // post_and_follow.
  EXPECT_EQ(other->status, 200);
  EXPECT_TRUE(has(other->body, "id=\"contractor-form\""));
  EXPECT_TRUE(db::get_all_contractors().empty());
}

TEST_F(ContractorsPage, EachRenderingAllowsOneChange) {
  // Two tabs: the change made in the second makes the first one's form stale.
  const std::string first_tab = form_token(PAGE, FORM);
  const std::string second_tab = form_token(PAGE, FORM);
  EXPECT_EQ(first_tab.size(), 43u);
  // The newer form is sent first and succeeds; the older token is then refused although it was
  // never used itself.
  EXPECT_TRUE(has(follow(post({{"name", "Z drugiej karty"}}, second_tab), PAGE), "został dodany!"));
  std::string refused = follow(post({{"name", "Z pierwszej karty"}}, first_tab), PAGE);
  EXPECT_TRUE(has(refused, "Sesja formularza wygasla. Odswiez strone i sprobuj ponownie."));
  // An empty token is refused with the same message as a stale one.
  EXPECT_TRUE(has(follow(post({{"name", "Bez tokenu"}}, ""), PAGE), "Sesja formularza wygasla."));
  // Of the three posts only the one from the second tab was stored, and its id serves the
  // deletions below.
  ASSERT_EQ(db::get_all_contractors().size(), 1u);
  const std::string id = std::to_string(db::get_all_contractors()[0]["id"].get<int64_t>());

  auto no_token = send_delete(std::string(PAGE) + "?id=" + id, "");
  // A refused DELETE is answered with a 403 and JSON, where a refused form post redirects to the
  // page and its message.
  EXPECT_EQ(no_token->status, 403);
  EXPECT_EQ(json_of(no_token), (nlohmann::json{{"status", "error"}, {"message", "Brak lub nieprawidlowy token CSRF"}}));
  // A valid token with an id that names nothing: 404, and the token is used up.
  const std::string token = form_token(PAGE, FORM);
  auto missing = send_delete(std::string(PAGE) + "?id=999", token);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(json_of(missing)["message"], "Nie znaleziono kontrahenta");
  // The id is now a real one, so the 403 can come only from the token that the 404 before it
  // consumed.
  EXPECT_EQ(send_delete(std::string(PAGE) + "?id=" + id, token)->status, 403);
  // With a fresh token the request gets past the token check, and a malformed id is then answered
  // like an unknown one.
  EXPECT_EQ(send_delete(std::string(PAGE) + "?id=x", form_token(PAGE, FORM))->status, 404);
  EXPECT_EQ(db::get_all_contractors().size(), 1u);
}

TEST_F(ContractorsPage, LookUpsForTheIssueForm) {
  auto a = db::add_contractor({.nip = "5265877635", .name = "Beta", .email = "beta@example.pl"});
  db::add_contractor({.nip = "", .name = "alfa"});
  auto all = json_of(client.get("/api/contractors"));
  EXPECT_EQ(all["status"], "success");
  ASSERT_EQ(all["contractors"].size(), 2u);
  // Capital B (66) sorts before small a (97), so "Beta" precedes "alfa"; an alphabetical order
  // that ignores case would swap them.
  EXPECT_EQ(all["contractors"][0]["name"], "Beta") << "code-point order";
  EXPECT_EQ(all["contractors"][0]["email"], "beta@example.pl") << "decrypted";
  // The number of fields in a record is fixed here, so adding or dropping one in the answer fails
  // this test.
  EXPECT_EQ(all["contractors"][0].size(), 16u);
  EXPECT_EQ(json_of(client.get("/api/contractors?search=%20ALF%20"))["contractors"].size(), 1u);

  auto one = client.get("/api/contractors/" + std::to_string(*a));
  EXPECT_EQ(one->status, 200);
  EXPECT_EQ(json_of(one)["contractor"]["nip"], "5265877635");
  auto none = client.get("/api/contractors/999");
  EXPECT_EQ(none->status, 404);
  EXPECT_EQ(json_of(none), (nlohmann::json{{"status", "error"}, {"message", "Kontrahent nie znaleziony"}}));
  // This id is too large for a 64-bit integer and must give a plain 404, not a server error or a
  // wrapped-around id.
  EXPECT_EQ(client.get("/api/contractors/99999999999999999999999")->status, 404);
}

}  // namespace
