// The GUS BIR client against the fake service: the login, search and logout requests as the
// service reads them, the result document with its escaping, ErrorCode documents, expiring
// sessions, and every way an answer can fail.
#include "lookup/gus_bir.h"

#include <gtest/gtest.h>

#include "lookup_fixture.h"

namespace {

using fake_lookup::CannedAnswer;
using namespace lookup_test;

// Catches this client's own error type only. A call that throws nothing yields "<no error>", which
// fails the comparison, and any other exception leaves the helper and fails the test.
std::string gus_error(const std::function<void()>& call) { return error_of<lookup::GusBirError>(call); }

class GusBir : public LookupTest {};

TEST_F(GusBir, FindsTheCompanyWithOneLoginSearchAndLogoutReadAsTheServiceReadsThem) {
  gus.add_entity(sample_entity());
  // The hyphens are dropped before the search: the fake receives the ten digits of NIP, as checked
  // below.
  auto company = lookup::fetch_company_by_nip("526-587-76-35", PRODUCTION_KEY, true);
  ASSERT_TRUE(company);
  // The name holds "&": escaped twice on the wire, unescaped once by each parse.
  EXPECT_EQ(company->name, "Kowalski & Syn Sp. z o.o.");
  EXPECT_EQ(company->regon, "001234567");
  EXPECT_EQ(company->krs, "");
  EXPECT_EQ(company->type, "P");
  EXPECT_EQ(company->source, "GUS");
  EXPECT_EQ(company->address_line1, "ul. Test-Krucza 12/3, 00-001 Warszawa");

  auto calls = gus.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].action, "Zaloguj");
  EXPECT_EQ(calls[0].value, PRODUCTION_KEY);
  // No session exists at login, so the sid is empty. The id from the login answer then goes with
  // the search, and the logout carries it twice, as its sid and as the value of its request.
  EXPECT_EQ(calls[0].sid, "");
  EXPECT_EQ(calls[1].action, "DaneSzukajPodmioty");
  EXPECT_EQ(calls[1].value, NIP);
  EXPECT_EQ(calls[1].sid.size(), 20u);
  EXPECT_EQ(calls[2].action, "Wyloguj");
  EXPECT_EQ(calls[2].value, calls[1].sid);
  EXPECT_EQ(calls[2].sid, calls[1].sid);
  for (const auto& call : calls) EXPECT_EQ(call.environment, "prod");
  // Shows that the logout named the right session and really closed it, not merely that a logout
  // was sent.
  EXPECT_EQ(gus.open_sessions(), 0u);
}

TEST_F(GusBir, WithoutAKeyThePublishedTestKeyGoesToTheTestServiceWhateverTheFlag) {
  gus.add_entity(sample_entity());
  for (bool production : {false, true}) {
    // A key made only of spaces counts as no key.
    auto company = lookup::fetch_company_by_nip(NIP, "  ", production);
    ASSERT_TRUE(company);
    EXPECT_EQ(gus.calls().front().environment, "test");
    EXPECT_EQ(gus.calls().front().value, fake_lookup::GUS_PUBLIC_TEST_KEY);
  }
  // A key of its own with the flag off goes to the test service, which does not know it.
  EXPECT_EQ(gus_error([&] { lookup::fetch_company_by_nip(NIP, PRODUCTION_KEY, false); }),
            "Logowanie do GUS nie powiodlo sie (nieprawidlowy klucz API?).");
}

TEST_F(GusBir, AnErrorCodeDocumentIsNoEntityNeverAnEmptyCompany) {
  // No entity was added, so the search finds nothing. The result is an empty optional, not an
  // error and not a company with blank fields, and the session is still logged out.
  EXPECT_FALSE(lookup::fetch_company_by_nip(NIP, PRODUCTION_KEY, true));
  EXPECT_EQ(gus.calls().back().action, "Wyloguj");
  EXPECT_EQ(gus.open_sessions(), 0u);
}

TEST_F(GusBir, AnExpiredSessionLogsInOnceMoreAndRetriesOnce) {
  gus.add_entity(sample_entity());
  // Makes one session expire, so the first search fails and the second, under a new login,
  // succeeds.
  gus.expire_sessions(1);
  auto company = lookup::fetch_company_by_nip(NIP, PRODUCTION_KEY, true);
  ASSERT_TRUE(company);
  EXPECT_EQ(company->name, "Kowalski & Syn Sp. z o.o.");
  std::vector<std::string> actions;
  for (const auto& call : gus.calls()) actions.push_back(call.action);
  // The expired session is logged out before the new login, which makes two full rounds of three
  // calls.
  EXPECT_EQ(actions, (std::vector<std::string>{"Zaloguj", "DaneSzukajPodmioty", "Wyloguj", "Zaloguj",
                                               "DaneSzukajPodmioty", "Wyloguj"}));
  // Positions 1 and 4 are the two searches; the retry must use the new session id and not repeat
  // the old one.
  EXPECT_NE(gus.calls()[1].sid, gus.calls()[4].sid);

  // Two expired sessions use up the single retry, and the error then passes on the service's own
  // text.
  gus.expire_sessions(2);
  EXPECT_EQ(gus_error([&] { lookup::fetch_company_by_nip(NIP, PRODUCTION_KEY, true); }),
            "Sesja GUS wygasla: Brak sesji. Sesja wygasła lub przekazano nieprawidłową wartość nagłówka sid.");
  // The fake's record keeps growing over both fetches: six calls from the first and two rounds of
  // three from the second.
  EXPECT_EQ(gus.calls().size(), 12u) << "one retry only";
}

TEST_F(GusBir, BadNipFailsBeforeAnyRequest) {
  // One digit too few, one too many, nothing at all, and no digits: each is refused before the
  // login.
  for (const char* nip : {"123456789", "12345678901", "", "abc"}) {
    EXPECT_EQ(gus_error([&] { lookup::fetch_company_by_nip(nip, PRODUCTION_KEY, true); }),
              "Nieprawidlowy NIP (wymagane 10 cyfr).") << nip;
  }
  EXPECT_TRUE(gus.requests().empty());
}

TEST_F(GusBir, FailedAnswersEndInTheirMessages) {
  struct Case {
    CannedAnswer answer;
    std::string message;
  };
  // An answer is status, body, content type and, where given, a delay. The messages are beginnings
  // only, since some go on with details. The multipart case names no boundary, so its parts cannot
  // be separated; the 3 MiB body goes over the size limit.
  const Case cases[] = {
      {{500, "<html>Service Unavailable</html>", "text/html"}, "GUS odpowiedzial kodem HTTP 500"},
      {{200, "to nie jest XML", "application/soap+xml"}, "Nieczytelna odpowiedz GUS: "},
      {{200, "--x\r\n\r\n<a>", "multipart/related; type=\"application/xop+xml\""},
       "Nieczytelna odpowiedz GUS: brak granicy czesci MIME"},
      {{200, std::string(3 * 1024 * 1024, 'x'), "application/soap+xml"}, "Odpowiedz GUS jest zbyt duza."},
      {{200, "", "text/plain", std::chrono::milliseconds(1500)}, "Brak polaczenia z GUS: "},
      // An entity declaration is refused, not expanded.
      {{200, "<!DOCTYPE s [<!ENTITY e \"x\">]><s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">"
             "<ZalogujResult>&e;</ZalogujResult></s:Envelope>", "application/soap+xml"},
       "Nieczytelna odpowiedz GUS: "},
  };
  for (const auto& c : cases) {
    gus.script(c.answer);
    // The last argument is a time-out of one second. The delayed answer takes 1.5 seconds, which
    // would still fit the two seconds set by the fixture, so the argument must override the
    // setting.
    const std::string message = gus_error([&] { lookup::fetch_company_by_nip(NIP, PRODUCTION_KEY, true, 1); });
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
  }
}

TEST_F(GusBir, ABareEnvelopeIsReadAsWellAsTheMtomPackage) {
  // Stands in for the login answer and carries the envelope directly, with no multipart framing
  // around it.
  gus.script({200,
              "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>"
              "<ZalogujResponse xmlns=\"http://CIS/BIR/PUBL/2014/07\"><ZalogujResult>bare0session0id0000</ZalogujResult>"
              "</ZalogujResponse></s:Body></s:Envelope>",
              "application/soap+xml; charset=utf-8"});
  EXPECT_FALSE(lookup::fetch_company_by_nip(NIP, PRODUCTION_KEY, true)) << "the fake does not know that session";
  // Scripted answers do not enter calls(), so the first recorded call is the search, and its sid
  // proves that the id was read from the bare envelope.
  EXPECT_EQ(gus.calls()[0].action, "DaneSzukajPodmioty");
  EXPECT_EQ(gus.calls()[0].sid, "bare0session0id0000");
}

TEST_F(GusBir, ASessionIdUnfitForAHeaderIsRefusedAndAFailedSearchStillLogsOut) {
  const std::string login = "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>"
                            "<ZalogujResult>%s</ZalogujResult></s:Body></s:Envelope>";
  // Puts the session id into the template by plain text replacement; the %s is just a marker and
  // no formatting function reads it. The id goes in unescaped, so character references in it reach
  // the XML parser.
  auto login_with = [&](const std::string& sid) {
    std::string body = login;
    body.replace(body.find("%s"), 2, sid);
    return CannedAnswer{200, body, "application/soap+xml"};
  };
  // The two references become a real carriage return and line feed once parsed. Sent on as a
  // header value they would end the sid header and start another, so the id has to be checked
  // after parsing, not in the raw text.
  gus.script(login_with("abc&#13;&#10;X-Injected: 1"));
  EXPECT_EQ(gus_error([&] { lookup::fetch_company_by_nip(NIP, PRODUCTION_KEY, true); }),
            "Nieczytelna odpowiedz GUS: nieprawidlowy identyfikator sesji.");
  // The login is the only request: the refused id is used neither for a search nor for a logout.
  EXPECT_EQ(gus.requests().size(), 1u);

  // Scripted answers are used in order, the first for the login and the second for the search.
  gus.script(login_with("goodsession000000000"));
  gus.script({200, "<<<", "application/soap+xml"});
  // 27 is the length of the expected beginning, with its closing space. The search error is what
  // the caller sees, although a logout follows it.
  EXPECT_EQ(gus_error([&] { lookup::fetch_company_by_nip(NIP, PRODUCTION_KEY, true); }).substr(0, 27),
            "Nieczytelna odpowiedz GUS: ");
  auto calls = gus.calls();
  ASSERT_EQ(calls.size(), 1u);
  // The login and the search were scripted and are not recorded, so the logout stands alone here.
  // It must carry the id from the login even though the search failed.
  EXPECT_EQ(calls[0].action, "Wyloguj");
  EXPECT_EQ(calls[0].value, "goodsession000000000");
}

TEST_F(GusBir, ANetworkOrTlsFailureIsAConnectionError) {
  // A service that speaks plain HTTP where TLS is expected, and a port nobody listens on.
  lookup::set_lookup_settings({"https://127.0.0.1:" + std::to_string(gus.port()) + "/prod/wsBIR/UslugaBIRzewnPubl.svc",
                               gus.service_url(false), whitelist.base_url(), fake_lookup::GUS_PUBLIC_TEST_KEY, 1, 1});
  // The TLS handshake meets plain HTTP and fails; that is reported like an unreachable host, with
  // the same 22-character beginning.
  EXPECT_EQ(gus_error([&] { lookup::fetch_company_by_nip(NIP, PRODUCTION_KEY, true); }).substr(0, 22),
            "Brak polaczenia z GUS:");
  // Replaces the whole settings object, so the other addresses and the time-outs are repeated. The
  // fixture's destructor puts the defaults back for later tests.
  lookup::set_lookup_settings({"http://127.0.0.1:9/prod/wsBIR/UslugaBIRzewnPubl.svc", gus.service_url(false),
                               whitelist.base_url(), fake_lookup::GUS_PUBLIC_TEST_KEY, 1, 1});
  EXPECT_EQ(gus_error([&] { lookup::fetch_company_by_nip(NIP, PRODUCTION_KEY, true); }).substr(0, 22),
            "Brak polaczenia z GUS:");
}

// A plain TEST, since the address is built from its arguments alone and needs no fake service.
TEST(GusAddress, LeavesOutEmptyPartsWithTheirSeparators) {
  struct Case { const char *street, *number, *flat, *postal, *town, *address; };
  // The flat follows the number after a slash, the number follows the street after a space, and
  // the postal code with the town comes after a comma. A separator appears only between two parts
  // that are there, and parts are trimmed first, so a flat of one space counts as missing.
  const Case cases[] = {
      {"ul. Polna", "12", "3", "00-001", "Warszawa", "ul. Polna 12/3, 00-001 Warszawa"},
      {"ul. Polna", "12", "", "00-001", "Warszawa", "ul. Polna 12, 00-001 Warszawa"},
      {"", "12", "", "00-001", "Warszawa", "12, 00-001 Warszawa"},
      {" ul. Polna ", " 12 ", " ", " 00-001 ", " Warszawa ", "ul. Polna 12, 00-001 Warszawa"},
      {"ul. Polna", "12", "3", "", "", "ul. Polna 12/3"},
      {"", "", "", "00-001", "", "00-001"},
      {"", "", "", "", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(lookup::_gus_address(c.street, c.number, c.flat, c.postal, c.town), c.address);
}

}  // namespace
