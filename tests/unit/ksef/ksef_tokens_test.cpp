// A login that lasts: the access token is renewed before it expires and once after a 401 (the
// call then repeated once); only a renewal that KSeF refuses, or a renewed token refused again,
// loses the login, and whoever keeps it hears of every change.
#include <gtest/gtest.h>

#include "ksef/ksef_invoice_manager.h"
#include "ksef/ksef_tokens.h"
#include "ksef_test_fixture.h"

namespace {

using fake_ksef::Endpoint;
using ksef::KsefLogin;
using ksef::KsefTokens;
using ksef_test::NIP;
using namespace std::chrono_literals;

class KsefTokensTest : public ksef_test::KsefFixture {
 protected:
  void SetUp() override {
    KsefFixture::SetUp();
    clock.advance(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now() - clock.now()));
  }

  std::shared_ptr<KsefTokens> tokens() {
    auto made = std::make_shared<KsefTokens>(fake.base_url(), ksef::login_from_redemption(fake.issue_login()), clock,
                                             [this](const std::optional<KsefLogin>& renewed) { heard.push_back(renewed); });
    first_token = made->login().access_token;
    return made;
  }
  // One invoice download: a call that needs the token.
  std::optional<int> call(ksef::KsefInvoiceManager& manager) {
    manager.get_invoice_by_ksef_number("5265877635-20260101-000000000000-00");
    return manager.last_status_code;
  }
  size_t refreshes() const { return fake.requests_to(Endpoint::Refresh).size(); }

  std::vector<std::optional<KsefLogin>> heard;
  std::string first_token;
};

TEST_F(KsefTokensTest, ReadsKsefDateTimes) {
  using std::chrono::sys_days;
  auto at = [](int y, unsigned m, unsigned d) { return sys_days(std::chrono::year(y) / m / d); };
  EXPECT_EQ(ksef::ksef_instant("2026-03-01T10:00:00Z"), at(2026, 3, 1) + 10h);
  EXPECT_EQ(ksef::ksef_instant("2026-03-01T10:00:00.0154302+00:00"), at(2026, 3, 1) + 10h);
  EXPECT_EQ(ksef::ksef_instant("2026-03-01T12:30:00+02:30"), at(2026, 3, 1) + 10h);
  for (const char* bad : {"", "2026-03-01", "2026-03-01T10:00:00", "2026-13-01T10:00:00Z", "2026-03-01T10:00:00+0200x"}) {
    EXPECT_FALSE(ksef::ksef_instant(bad)) << bad;
  }
}

TEST_F(KsefTokensTest, AnExpiringTokenIsRenewedBeforeTheCall) {
  auto login = tokens();
  ksef::KsefInvoiceManager manager(fake.base_url(), login, NIP, clock);
  EXPECT_EQ(call(manager), 400);  // no such invoice, but the token was taken
  EXPECT_EQ(refreshes(), 0u);

  clock.advance(15min - 30s);  // less than a minute left
  EXPECT_EQ(call(manager), 400);
  EXPECT_EQ(refreshes(), 1u);
  ASSERT_EQ(heard.size(), 1u);
  ASSERT_TRUE(heard[0]);
  EXPECT_NE(heard[0]->access_token, first_token);
  EXPECT_EQ(heard[0]->refresh_token, login->login().refresh_token);
  auto downloads = fake.requests_to(Endpoint::Download);
  EXPECT_EQ(downloads.back().headers.at("authorization"), "Bearer " + heard[0]->access_token);
}

TEST_F(KsefTokensTest, A401RenewsOnceAndRepeatsTheCallOnce) {
  auto login = tokens();
  ksef::KsefInvoiceManager manager(fake.base_url(), login, NIP, clock);
  fake.expire_access_tokens();
  EXPECT_EQ(call(manager), 400);
  EXPECT_EQ(refreshes(), 1u);
  EXPECT_EQ(fake.requests_to(Endpoint::Download).size(), 2u);
  EXPECT_FALSE(login->lost());

  // KSeF refuses the renewed token as well: one renewal, one repeat, then the login is lost.
  fake.script(Endpoint::Download, fake_ksef::FakeResponse::unauthorized());
  fake.script(Endpoint::Download, fake_ksef::FakeResponse::unauthorized());
  EXPECT_EQ(call(manager), 401);
  EXPECT_EQ(refreshes(), 2u);
  EXPECT_EQ(fake.requests_to(Endpoint::Download).size(), 4u);
  EXPECT_TRUE(login->lost());
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_FALSE(heard.back());
  fake.script(Endpoint::Download, fake_ksef::FakeResponse::unauthorized());
  EXPECT_EQ(call(manager), 401);  // no more renewals for a lost login
  EXPECT_EQ(refreshes(), 2u);
}

TEST_F(KsefTokensTest, ARefusedRenewalLosesTheLogin) {
  auto login = tokens();
  ksef::KsefInvoiceManager manager(fake.base_url(), login, NIP, clock);
  fake.expire_access_tokens();
  fake.revoke_refresh_tokens();
  EXPECT_EQ(call(manager), 401);
  EXPECT_EQ(refreshes(), 1u);
  EXPECT_EQ(fake.requests_to(Endpoint::Download).size(), 1u);
  EXPECT_TRUE(login->lost());
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_FALSE(heard[0]);
}

TEST_F(KsefTokensTest, ATokenAlreadyReplacedIsNotRenewedAgain) {
  auto login = tokens();
  ASSERT_TRUE(login->renew_after_refusal(first_token));
  const std::string renewed = login->access_token();
  EXPECT_TRUE(login->renew_after_refusal(first_token));  // another call's 401 for the old token
  EXPECT_EQ(login->access_token(), renewed);
  EXPECT_EQ(refreshes(), 1u);
}

TEST_F(KsefTokensTest, ABareAccessTokenIsNeverRenewed) {
  ksef::KsefInvoiceManager manager(fake.base_url(), "unknown-token", NIP, clock);
  EXPECT_EQ(call(manager), 401);
  EXPECT_EQ(refreshes(), 0u);
}

}  // namespace
