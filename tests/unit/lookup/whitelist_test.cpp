// The VAT whitelist client against the fake service: found, not found, and refusals and
// failures reported as the service's error, never as "not found".
#include "lookup/whitelist.h"

#include <gtest/gtest.h>

#include "lookup_fixture.h"

namespace {

using fake_lookup::CannedAnswer;
using namespace lookup_test;

// Only a WhitelistError is turned into text here; a call that throws nothing gives "<no error>"
// and so fails the comparison.
std::string whitelist_error(const std::function<void()>& call) { return error_of<lookup::WhitelistError>(call); }

class Whitelist : public LookupTest {};

TEST_F(Whitelist, FindsTheSubjectAsOfTodayAndTakesTheResidenceWithoutAWorkingAddress) {
  // The two texts before the status are the working address and the residence address. This
  // subject has only the first and the next one only the second, so each must end up in
  // address_line1.
  whitelist.add_subject({NIP, "JAN KOWALSKI & SYN", "001234567", "0000123456", "UL. POLNA 1, 00-001 WARSZAWA", "", "Czynny"});
  whitelist.add_subject({"1111111111", "ANNA NOWAK", "", "", "", "UL. LEŚNA 2, 30-001 KRAKÓW", "Zwolniony"});
  auto company = lookup::_fetch_company_from_mf(NIP);
  ASSERT_TRUE(company);
  EXPECT_EQ(company->name, "JAN KOWALSKI & SYN");
  EXPECT_EQ(company->regon, "001234567");
  EXPECT_EQ(company->krs, "0000123456");
  EXPECT_EQ(company->address_line1, "UL. POLNA 1, 00-001 WARSZAWA");
  EXPECT_EQ(company->status_vat, "Czynny");
  const std::string target = whitelist.requests().back().target;
  // Today's date changes, so only its first two digits are compared. The length covers the rest:
  // 32 characters up to "date=" and 10 for a date like 2025-01-31 make 42.
  EXPECT_EQ(target.substr(0, 34), "/api/search/nip/5265877635?date=20");
  EXPECT_EQ(target.size(), 42u);

  auto person = lookup::_fetch_company_from_mf("111-111-11-11", "2025-01-31");
  ASSERT_TRUE(person);
  EXPECT_EQ(person->address_line1, "UL. LEŚNA 2, 30-001 KRAKÓW");
  EXPECT_EQ(person->regon, "") << "null reads as empty text";
  // A date given by the caller goes into the request unchanged, while the hyphens of the NIP are
  // removed.
  EXPECT_EQ(whitelist.requests().back().target, "/api/search/nip/1111111111?date=2025-01-31");
}

TEST_F(Whitelist, NoSubjectIsNotFound) {
  EXPECT_FALSE(lookup::_fetch_company_from_mf(NIP));
  // A result with no subject in it also means not found. It differs from a subject of the wrong
  // type, which is an unreadable answer in the cases further down.
  whitelist.script({200, R"({"result": {"requestId": "x"}})", "application/json"});
  EXPECT_FALSE(lookup::_fetch_company_from_mf(NIP));
}

TEST_F(Whitelist, RefusalsAndFailuresAreTheServicesErrors) {
  // The date is in the wrong order and the service refuses it; its own message is passed on behind
  // the register's name.
  EXPECT_EQ(whitelist_error([&] { lookup::_fetch_company_from_mf(NIP, "31-01-2025"); }),
            "Wykaz podatników VAT: Pole 'data' ma nieprawidłowy format.");
  whitelist.set_quota(0);
  EXPECT_EQ(whitelist_error([&] { lookup::_fetch_company_from_mf(NIP); }),
            "Wykaz podatników VAT: Przekroczono dzienny limit zapytań.");
  whitelist.set_quota(-1);

  struct Case {
    CannedAnswer answer;
    std::string message;
  };
  // A 500 whose JSON holds a code but no message counts as unavailable, like the HTML page with
  // 503. With status 200, HTML and a subject that is plain text are both unreadable.
  const Case cases[] = {
      {{503, "<html>Service Unavailable</html>", "text/html"}, "Wykaz podatników VAT: usługa niedostępna"},
      {{500, R"({"code": "WL-100"})", "application/json"}, "Wykaz podatników VAT: usługa niedostępna"},
      {{200, "<html>maintenance</html>", "text/html"}, "Wykaz podatników VAT: nieczytelna odpowiedź."},
      {{200, R"({"result": {"subject": "x"}})", "application/json"}, "Wykaz podatników VAT: nieczytelna odpowiedź."},
      {{200, std::string(3 * 1024 * 1024, ' '), "application/json"}, "Wykaz podatników VAT: odpowiedź jest zbyt duża."},
      {{200, "{}", "application/json", std::chrono::milliseconds(1500)}, "Wykaz podatników VAT: brak połączenia ("},
  };
  for (const auto& c : cases) {
    whitelist.script(c.answer);
    // The one-second time-out lies below the 1.5-second delay of the last case, so that answer
    // comes too late.
    const std::string message = whitelist_error([&] { lookup::_fetch_company_from_mf(NIP, "", 1); });
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
  }
  // The NIP is checked by the client, so this message lacks the register's name at the front, but
  // it still arrives as a WhitelistError.
  EXPECT_EQ(whitelist_error([&] { lookup::_fetch_company_from_mf("12345"); }), "Nieprawidlowy NIP (wymagane 10 cyfr).");
}

}  // namespace
