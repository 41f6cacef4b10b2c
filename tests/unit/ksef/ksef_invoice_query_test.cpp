/*
 * Queries invoice metadata and downloads single invoices from the fake server, checking both the
 * returned data and the exact requests. A refused call returns an empty optional and leaves its
 * status, wait and message in the manager's last_ fields, which the next call overwrites. An
 * unreadable answer with status 200 throws instead. The manager pauses on the fake clock after
 * each call, so the number of recorded sleeps also counts the calls.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_dates.h"
#include "ksef/ksef_invoice_manager.h"
#include "ksef_test_fixture.h"

namespace {

using fake_ksef::Endpoint;
using fake_ksef::FakeResponse;
using ksef::KsefInvoiceManager;
using ksef_test::KsefFixture;
using ksef_test::NIP;
using nlohmann::json;
using namespace std::chrono_literals;

// The range covers the day on which the sample invoices are stored. It spans 61 days, which the
// fake accepts, whereas the 91 days used further down are refused.
const std::string FROM = "2025-10-01T00:00:00+00:00";
const std::string TO = "2025-12-01T00:00:00+00:00";

json metadata(int n, const std::string& stored) {
  char number[64];
  // For n = 26 this ends in "00000000001A-1A": twelve hexadecimal digits and then n % 256 as two
  // more. The text is 35 characters long, so it fits the buffer with room to spare.
  std::snprintf(number, sizeof number, "5265877635-20251015-%012X-%02X", n, n % 256);
  return {{"ksefNumber", number},
          {"invoiceNumber", "FV/" + std::to_string(n)},
          {"permanentStorageDate", stored},
          {"seller", {{"nip", NIP}, {"name", "Sprzedawca"}}},
          {"buyer", {{"identifier", {{"type", "Nip"}, {"value", "1111111111"}}}, {"name", "Nabywca"}}},
          {"grossAmount", 123.45}};
}

// `count` invoices stored one minute apart from 2025-10-15T08:00Z.
void add_invoices(fake_ksef::FakeKsef& fake, int count, const std::string& subject = "Subject1") {
  // Dereferenced without a check because the literal is a valid date. The 64-bit step keeps the
  // millisecond arithmetic out of int.
  int64_t start = *fake_ksef::parse_iso_ms("2025-10-15T08:00:00Z");
  for (int i = 0; i < count; ++i) {
    fake.add_invoice(metadata(i, fake_ksef::format_iso_ms(start + i * 60000LL)), "<Faktura n=\"" + std::to_string(i) + "\"/>",
                     subject);
  }
}

class KsefInvoiceQueryTest : public KsefFixture {
 protected:
  void SetUp() override {
    KsefFixture::SetUp();
    // Built after the base SetUp, since it needs the running fake and a token from it.
    manager.emplace(fake.base_url(), fake.issue_access_token(), NIP, clock);
  }
  std::optional<KsefInvoiceManager> manager;
};

TEST_F(KsefInvoiceQueryTest, PagesThroughAResultSetWithTheQueryStringKsefExpects) {
  add_invoices(fake, 25);
  std::vector<std::string> numbers;
  bool more = true;
  // Twenty-five invoices at ten a page arrive as 10, 10 and 5. The loop stops when hasMore turns
  // false, and a failed call leaves the test through the ASSERT, so it cannot run on.
  for (int page = 0; more; ++page) {
    auto answer = manager->get_invoices_metadata(FROM, TO, 10, page, "Subject1");
    ASSERT_TRUE(answer.has_value());
    for (const auto& invoice : (*answer)["invoices"]) numbers.push_back(invoice["ksefNumber"]);
    more = (*answer)["hasMore"];
    EXPECT_FALSE((*answer)["isTruncated"].get<bool>());
    EXPECT_TRUE(answer->contains("permanentStorageHwmDate"));
  }
  EXPECT_EQ(numbers.size(), 25u);
  EXPECT_EQ(manager->last_status_code, 200);

  auto requests = fake.requests_to(Endpoint::QueryMetadata);
  ASSERT_EQ(requests.size(), 3u);
  // pageOffset counts pages, not invoices: the third request carries 2, not 20.
  EXPECT_EQ(requests[2].target, "/v2/invoices/query/metadata?pageSize=10&pageOffset=2&sortOrder=Asc");
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(requests[0].headers.at("authorization").rfind("Bearer fake-access.", 0), 0u);
  EXPECT_EQ(json::parse(requests[0].body),
            (json{{"subjectType", "Subject1"},
                  {"dateRange", {{"dateType", "PermanentStorage"}, {"from", FROM}, {"to", TO}}}}));
  // Three calls give three pauses of 500 ms, so the pause comes after the last page as well.
  EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::milliseconds>{500ms, 500ms, 500ms}));
}

TEST_F(KsefInvoiceQueryTest, TruncatedResultSetSaysSoOnItsLastPage) {
  add_invoices(fake, 30);
  fake.set_truncation_limit(20);
  auto first = manager->get_invoices_metadata(FROM, TO, 10, 0);
  auto second = manager->get_invoices_metadata(FROM, TO, 10, 1);
  ASSERT_TRUE(first && second);
  // The cut at 20 invoices is announced on the page that reaches it. The first page gives no hint,
  // so a caller has to look at isTruncated on each page.
  EXPECT_FALSE((*first)["isTruncated"].get<bool>());
  EXPECT_TRUE((*second)["isTruncated"].get<bool>());
  // hasMore stays true on the truncated page, so it does not mean that another page can be
  // fetched. The last invoice delivered is number 19, the twentieth counting from 0.
  EXPECT_TRUE((*second)["hasMore"].get<bool>());
  EXPECT_EQ((*second)["invoices"].back()["invoiceNumber"], "FV/19");
}

TEST_F(KsefInvoiceQueryTest, FourthSubjectTypeIsSentAsSubjectAuthorized) {
  add_invoices(fake, 3, "SubjectAuthorized");
  auto answer = manager->get_invoices_metadata(FROM, TO, 10, 0, "Subject4");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ((*answer)["invoices"].size(), 3u);
  EXPECT_EQ(json::parse(fake.requests_to(Endpoint::QueryMetadata).at(0).body)["subjectType"], "SubjectAuthorized");
}

TEST_F(KsefInvoiceQueryTest, MissingDatesAskForTheLastThirtyLocalDays) {
  testsupport::FakeClock midday(std::chrono::system_clock::time_point(std::chrono::seconds(1773576000)));  // 2026-03-15T12:00Z
  KsefInvoiceManager local(fake.base_url(), fake.issue_access_token(), NIP, midday);
  // Only the start is missing, yet both ends are replaced: the TO passed here does not appear in
  // the request.
  ASSERT_TRUE(local.get_invoices_metadata(std::nullopt, TO).has_value());
  json range = json::parse(fake.requests_to(Endpoint::QueryMetadata).at(0).body)["dateRange"];
  // Thirty days before 15 March 2026 is 13 February. The range runs from the start of that day to
  // the last second of today. Noon UTC falls on the same date in zones from UTC-12 to just below
  // UTC+12, so the result hardly depends on the machine's zone.
  EXPECT_EQ(range["from"], "2026-02-13T00:00:00+00:00");
  EXPECT_EQ(range["to"], "2026-03-15T23:59:59+00:00");
}

TEST_F(KsefInvoiceQueryTest, FailuresReturnNothingAndLeaveTheirStatusAndWait) {
  struct Case {
    const char* name;
    std::optional<FakeResponse> scripted;
    int status;
    int seconds;
    std::string message_start;
  };
  // In the first row the header's 30 seconds beat the 99 in the text, and the message is the
  // detail. The second row has neither header nor detail, so both the wait and the message come
  // from the description. For the 401 the raw JSON body serves as the message, which is why it
  // starts with a brace.
  const Case cases[] = {
      {"429 with Retry-After: the header's wait, KSeF's Polish detail",
       FakeResponse::too_many_requests(30, "Too Many Requests", {"Spróbuj ponownie po 99 sekundach."}), 429, 30,
       "Spróbuj ponownie po 99 sekundach."},
      {"429 with the wait only in the text",
       FakeResponse::too_many_requests(std::nullopt, "Limit zapytań. Spróbuj ponownie po 45 sekundach."), 429, 45,
       "[429] Limit zapytań."},
      {"401", FakeResponse::unauthorized(), 401, 0, "{"},
      {"400 status shape", FakeResponse::json(400, {{"status", {{"code", 21405}, {"description", "Zły zakres"}}}}), 400, 0,
       "[21405] Zły zakres"},
  };
  for (const auto& c : cases) {
    fake.script(Endpoint::QueryMetadata, *c.scripted);
    EXPECT_FALSE(manager->get_invoices_metadata(FROM, TO).has_value()) << c.name;
    EXPECT_EQ(manager->last_status_code, c.status) << c.name;
    EXPECT_EQ(manager->last_rate_limit_seconds, c.seconds) << c.name;
    EXPECT_EQ(manager->last_rate_limit_message.rfind(c.message_start, 0), 0u) << c.name << ": " << manager->last_rate_limit_message;
  }
  EXPECT_EQ(clock.sleeps().size(), std::size(cases));  // the pause follows failures too

  // No answer is scripted now, so the fake replies normally. The success must clear the wait and
  // the message left by the last failure.
  ASSERT_TRUE(manager->get_invoices_metadata(FROM, TO).has_value());
  EXPECT_EQ(manager->last_status_code, 200);
  EXPECT_EQ(manager->last_rate_limit_seconds, 0);
  EXPECT_EQ(manager->last_rate_limit_message, "");
}

TEST_F(KsefInvoiceQueryTest, ExpiredTokenAndOverlongRangeAreRefusedByTheService) {
  fake.revoke_access_tokens();
  EXPECT_FALSE(manager->get_invoices_metadata(FROM, TO).has_value());
  EXPECT_EQ(manager->last_status_code, 401);

  // A new token is needed here. With the revoked one the service would answer 401 and the length
  // of the range would not be tested.
  KsefInvoiceManager fresh(fake.base_url(), fake.issue_access_token(), NIP, clock);
  // From 1 January to 2 April 2025 is 91 days, which the service refuses with a 400.
  EXPECT_FALSE(fresh.get_invoices_metadata("2025-01-01T00:00:00+00:00", "2025-04-02T00:00:00+00:00").has_value());
  EXPECT_EQ(fresh.last_status_code, 400);
  EXPECT_EQ(fresh.last_rate_limit_message.rfind("Błąd KSeF: ", 0), 0u);
}

TEST_F(KsefInvoiceQueryTest, AnswerThatIsNotJsonFails) {
  fake.script(Endpoint::QueryMetadata, {200, "<html/>", "text/html", {}});
  // The status is 200, so there is no refusal to record. The caller gets an exception and not an
  // empty result, which could pass for an ordinary failure.
  EXPECT_THROW(manager->get_invoices_metadata(FROM, TO), ksef::KsefError);
}

TEST_F(KsefInvoiceQueryTest, DownloadGivesTheInvoiceBytesOrNothing) {
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Faktura>Zażółć</Faktura>";
  json meta = metadata(7, "2025-10-15T08:00:00+00:00");
  fake.add_invoice(meta, xml);

  EXPECT_EQ(manager->get_invoice_by_ksef_number(meta["ksefNumber"]), xml);
  EXPECT_EQ(fake.requests_to(Endpoint::Download).at(0).target, "/v2/invoices/ksef/" + meta["ksefNumber"].get<std::string>());

  // The number is well formed but was not added to the fake. The service answers 400, not 404, and
  // its code 21164 must be findable in the message.
  EXPECT_FALSE(manager->get_invoice_by_ksef_number("5265877635-20251015-000000000099-00").has_value());
  EXPECT_EQ(manager->last_status_code, 400);
  EXPECT_NE(manager->last_rate_limit_message.find("21164"), std::string::npos);

  fake.script(Endpoint::Download, FakeResponse::too_many_requests(60, "Too Many Requests"));
  EXPECT_FALSE(manager->get_invoice_by_ksef_number(meta["ksefNumber"]).has_value());
  EXPECT_EQ(manager->last_rate_limit_seconds, 60);
  // One success, one unknown number and one rate limit: each of the three downloads is followed by
  // a pause.
  EXPECT_EQ(clock.sleeps().size(), 3u);
}

TEST_F(KsefInvoiceQueryTest, KsefNumberStaysOnePathSegment) {
  // Without escaping, the two ".." segments would climb from /v2/invoices/ksef/ to /v2/ and the
  // request would reach the challenge endpoint. The slashes and the question mark have to be sent
  // as part of the number, which then matches nothing and gives 404.
  EXPECT_FALSE(manager->get_invoice_by_ksef_number("../../auth/challenge?x=1").has_value());
  EXPECT_EQ(manager->last_status_code, 404);
  EXPECT_TRUE(fake.requests_to(Endpoint::Challenge).empty());
}

}  // namespace
