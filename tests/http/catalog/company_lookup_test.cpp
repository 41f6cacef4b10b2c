// /api/company-by-nip against the fake GUS BIR and whitelist: the NIP checked before any
// request, GUS asked only with a key, the merge of both answers, and every message.
#include <gtest/gtest.h>

#include "catalog_fixture.h"
#include "core/config_manager.h"
#include "unit/lookup/lookup_fixture.h"

namespace {

using namespace catalog_test;
using nlohmann::json;

using lookup_test::NIP;
constexpr const char* KEY = lookup_test::PRODUCTION_KEY;

// Joins the application under test with the two fake registries. Both helpers register the same
// NIP but spell the name and address differently, so the answer shows which registry a field came
// from.
class CompanyLookup : public CatalogTest, protected lookup_test::FakeRegistries {
 protected:
  void add_gus_company() {
    gus.add_entity({NIP, "001234567", "Kowalski & Syn Sp. z o.o.", "ul. Polna", "12", "", "00-001", "Warszawa", "P"});
  }
  void add_whitelist_company() {
    whitelist.add_subject({NIP, "KOWALSKI I SYN SP. Z O.O.", "001234567", "0000123456", "POLNA 12, 00-001 WARSZAWA", "", "Czynny"});
  }
  // Gives the status and the parsed body together, so one comparison covers both. The NIP goes
  // into the query unescaped, which suits digits and dashes.
  std::pair<int, json> lookup(const std::string& nip) {
    auto r = client.get("/api/company-by-nip?nip=" + nip);
    return {r->status, json::parse(r->body)};
  }
};

TEST_F(CompanyLookup, BadNipIsAnsweredBeforeAnyRequest) {
  // With a key saved, GUS would be asked if the check let the number through, so the empty request
  // logs at the end prove something.
  core::config_manager().save_gus_config(KEY, true);
  // Eight digits here and eleven in the next case: both are refused for their length, before the
  // check digit matters.
  EXPECT_EQ(lookup("123-456-78"), std::make_pair(400, json{{"status", "error"}, {"message", "Podaj poprawny NIP (10 cyfr)."}}));
  EXPECT_EQ(lookup("52658776351"), std::make_pair(400, json{{"status", "error"}, {"message", "Podaj poprawny NIP (10 cyfr)."}}));
  // The weights 6, 5, 7, 2, 3, 4, 5, 6, 7 on 526587763 give 236, and 236 mod 11 is 5, so the last
  // digit must be 5 and not 6.
  EXPECT_EQ(lookup("526-587-76-36"),
            std::make_pair(400, json{{"status", "error"}, {"message", "Nieprawidłowy NIP: błędna cyfra kontrolna."}}));
  EXPECT_TRUE(gus.requests().empty());
  EXPECT_TRUE(whitelist.requests().empty());
}

TEST_F(CompanyLookup, WithoutAKeyOnlyTheWhitelistIsAsked) {
  // GUS knows the company as well, so only the absence of a key can explain its empty log and the
  // source "MF".
  add_gus_company();
  add_whitelist_company();
  auto [status, body] = lookup("526-587-76-35");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, (json{{"status", "success"},
                        {"company", {{"name", "KOWALSKI I SYN SP. Z O.O."}, {"regon", "001234567"}, {"krs", "0000123456"},
                                     {"address_line1", "POLNA 12, 00-001 WARSZAWA"}, {"status_vat", "Czynny"},
                                     {"source", "MF"}}}}));
  EXPECT_TRUE(gus.requests().empty());
  EXPECT_EQ(whitelist.requests().size(), 1u);
}

TEST_F(CompanyLookup, GusAloneAndBothMerged) {
  core::config_manager().save_gus_config(KEY, true);
  add_gus_company();
  auto [status, gus_only] = lookup(NIP);
  EXPECT_EQ(status, 200);
  // The GUS entity carries neither a KRS number nor a VAT status, so both come back as empty
  // strings rather than being left out.
  EXPECT_EQ(gus_only["company"], (json{{"name", "Kowalski & Syn Sp. z o.o."}, {"regon", "001234567"}, {"krs", ""},
                                       {"address_line1", "ul. Polna 12, 00-001 Warszawa"}, {"status_vat", ""},
                                       {"source", "GUS"}}));
  add_whitelist_company();
  // Where both registries have a value, the GUS name and address win; the whitelist fills in the
  // KRS number and VAT status.
  EXPECT_EQ(lookup(NIP).second["company"],
            (json{{"name", "Kowalski & Syn Sp. z o.o."}, {"regon", "001234567"}, {"krs", "0000123456"},
                  {"address_line1", "ul. Polna 12, 00-001 Warszawa"}, {"status_vat", "Czynny"}, {"source", "GUS+MF"}}));
  for (const auto& call : gus.calls()) EXPECT_EQ(call.environment, "prod");

  // The test service with the user's own key.
  core::config_manager().save_gus_config(KEY, false);
  EXPECT_EQ(lookup(NIP).second["company"]["source"], "MF") << "the test service does not know the key: GUS is silent";
  // The fake records a refused login too, so the last call shows which service was tried.
  EXPECT_EQ(gus.calls().back().environment, "test");
}

TEST_F(CompanyLookup, NotFoundMessages) {
  // No key is saved yet, so this 404 rests on the whitelist's null subject alone; the next case
  // adds a GUS that finds nothing either.
  EXPECT_EQ(lookup(NIP), std::make_pair(404, json{{"status", "error"}, {"message", "Nie znaleziono firmy o tym NIP."}}));
  core::config_manager().save_gus_config(KEY, true);
  EXPECT_EQ(lookup(NIP), std::make_pair(404, json{{"status", "error"}, {"message", "Nie znaleziono firmy o tym NIP."}}))
      << "GUS answered with its no-entity document";
  core::config_manager().save_gus_config("wrongkey", true);
  // The refused login does not change the 404, since the whitelist did answer, but its reason is
  // added to the message.
  EXPECT_EQ(lookup(NIP), std::make_pair(404, json{{"status", "error"},
                                                  {"message", "Nie znaleziono danych. GUS: Logowanie do GUS nie powiodlo sie "
                                                              "(nieprawidlowy klucz API?)."}}));
}

TEST_F(CompanyLookup, AWhitelistFailureIsItsErrorNeverNotFound) {
  // A quota of 0 refuses the very first search, and the service's own message is passed on behind
  // the registry's name.
  whitelist.set_quota(0);
  EXPECT_EQ(lookup(NIP), std::make_pair(502, json{{"status", "error"},
                                                  {"message", "Wykaz podatników VAT: Przekroczono dzienny limit zapytań."}}));
  whitelist.set_quota(-1);
  // One canned answer serves one request, so it is queued again before the next lookup. A second
  // whitelist request within a lookup would get the normal answer instead.
  whitelist.script({503, "down", "text/plain"});
  EXPECT_EQ(lookup(NIP).second["message"], "Wykaz podatników VAT: usługa niedostępna");

  core::config_manager().save_gus_config("wrongkey", true);
  whitelist.script({503, "down", "text/plain"});
  // When both registries fail, the whitelist's error comes first and the GUS one follows it.
  EXPECT_EQ(lookup(NIP).second["message"], "Wykaz podatników VAT: usługa niedostępna GUS: Logowanie do GUS nie powiodlo sie "
                                            "(nieprawidlowy klucz API?).");

  // GUS found the company: the answer stands without the whitelist.
  core::config_manager().save_gus_config(KEY, true);
  add_gus_company();
  // Status 200 with a body that is not JSON counts as a whitelist failure too.
  whitelist.script({200, "<html>", "text/html"});
  auto [status, body] = lookup(NIP);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body["company"]["source"], "GUS");
}

}  // namespace
