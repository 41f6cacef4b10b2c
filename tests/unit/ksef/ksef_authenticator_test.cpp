/*
 * Runs the login client against a fake KSeF server and a fake clock, so waiting costs no real
 * time. A login takes a challenge, fetches certificates, submits the encrypted token, polls its
 * status and redeems an access token. The tests drive it through full_authentication, or call a
 * late step directly to see it refuse. They then check both sides: the fields left on the client,
 * and the requests and decrypted tokens recorded by the fake. A failure is provoked by setting up
 * the fake before the login starts, and is compared through the text of the KsefError.
 */
#include "ksef/ksef_authenticator.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ksef_test_fixture.h"

namespace {

using fake_ksef::Endpoint;
using fake_ksef::FakeResponse;
using ksef::KsefAuthenticator;
using ksef_test::KsefFixture;
using ksef_test::ksef_error_message;
using ksef_test::NIP;
using ksef_test::TOKEN;
using namespace std::chrono_literals;

class KsefAuthenticatorTest : public KsefFixture {
 protected:
  // The client shares the fixture's fake and clock, so a test can configure either one before or
  // after calling this. A token other than TOKEN gives a login the fake rejects, unless
  // set_credentials has registered it first.
  KsefAuthenticator make(const std::string& token = TOKEN) { return KsefAuthenticator(fake.base_url(), NIP, token, clock); }
};

TEST_F(KsefAuthenticatorTest, FullLoginPollsUntilAcceptedAndRedeemsAnAccessToken) {
  // Two pending answers and then the accepting one make the three status requests expected below.
  // The client sleeps 2 s after each pending answer and not after the accepting one, hence exactly
  // two sleeps.
  fake.set_auth_pending_polls(2);
  KsefAuthenticator auth = make();
  nlohmann::json result = auth.full_authentication();

  std::string access = result["accessToken"]["token"];
  EXPECT_EQ(auth.access_token, access);
  EXPECT_FALSE(auth.refresh_token.empty());
  EXPECT_EQ(auth.nip, std::optional<std::string>(NIP));
  // The redeemed token is one the fake accepts for invoice calls.
  EXPECT_EQ(fake.requests_to(Endpoint::AuthStatus).size(), 3u);
  EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::milliseconds>{2s, 2s}));

  ASSERT_EQ(fake.decrypted_tokens().size(), 1u);
  // The plaintext under the encryption is the token, a bar and the challenge timestamp in
  // milliseconds. The timestamp is read back from the client, so it must be the same value the
  // client encrypted.
  EXPECT_EQ(fake.decrypted_tokens()[0], std::string(TOKEN) + "|" + std::to_string(auth.timestamp_ms));

  auto submission = fake.requests_to(Endpoint::KsefToken).at(0);
  nlohmann::json body = nlohmann::json::parse(submission.body);
  EXPECT_EQ(body["challenge"], auth.challenge);
  EXPECT_EQ(body["contextIdentifier"], (nlohmann::json{{"type", "Nip"}, {"value", NIP}}));
  for (const auto& poll : fake.requests_to(Endpoint::AuthStatus)) {
    EXPECT_EQ(poll.target, "/v2/auth/" + auth.reference_number);
    EXPECT_EQ(poll.headers.at("authorization"), "Bearer " + auth.auth_token);
  }
  auto redeem = fake.requests_to(Endpoint::Redeem).at(0);
  EXPECT_EQ(redeem.headers.at("authorization"), "Bearer " + auth.auth_token);
  EXPECT_TRUE(redeem.body.empty());
  // The POSTs without a body name no type for it.
  for (auto endpoint : {Endpoint::Challenge, Endpoint::Redeem}) {
    // Taken as a non-const copy because the failure message uses operator[] on the headers, which
    // a const map does not offer. That lookup could insert an empty entry, but it is evaluated
    // after the count, and in the copy.
    auto request = fake.requests_to(endpoint).at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers.count("content-type"), 0u) << request.target << ": " << request.headers["content-type"];
  }
  EXPECT_EQ(submission.headers.at("content-type"), "application/json");
}

TEST_F(KsefAuthenticatorTest, SubmissionAnsweredWith200OrWith202IsAccepted) {
  for (int status : {200, 202}) {
    fake.set_ksef_token_status(status);
    KsefAuthenticator auth = make();
    EXPECT_NO_THROW(auth.full_authentication()) << status;
  }
}

TEST_F(KsefAuthenticatorTest, FailedVerificationReportsKsefDescription) {
  fake.set_auth_failure(450, "Uwierzytelnianie zakończone niepowodzeniem z powodu błędnego tokenu");
  KsefAuthenticator auth = make();
  EXPECT_EQ(ksef_error_message([&] { auth.full_authentication(); }),
            "Uwierzytelnianie nie powiodło się: Uwierzytelnianie zakończone niepowodzeniem z powodu błędnego tokenu");
  // A rejected verification has to end the login, so the redeem step must not have been reached.
  EXPECT_TRUE(fake.requests_to(Endpoint::Redeem).empty());
}

TEST_F(KsefAuthenticatorTest, WrongTokenIsRefusedByTheServiceThatDecryptedIt) {
  KsefAuthenticator auth = make("some-other-token");
  std::string message = ksef_error_message([&] { auth.full_authentication(); });
  // rfind with position 0 can match at the start alone, so this is a prefix test. The rest of the
  // text comes from the service and is left open.
  EXPECT_EQ(message.rfind("Uwierzytelnianie nie powiodło się: ", 0), 0u) << message;
  // The error text may end up in front of a user or in a log, so the rejected token must not be
  // repeated in it.
  EXPECT_EQ(message.find("some-other-token"), std::string::npos);
}

TEST_F(KsefAuthenticatorTest, PollGivesUpAfterSixtyRoundsInProgress) {
  // Any number well above the client's limit of 60 polls will do, since the fake must still be
  // pending when the client gives up.
  fake.set_auth_pending_polls(1000);
  KsefAuthenticator auth = make();
  EXPECT_EQ(ksef_error_message([&] { auth.full_authentication(); }), "Przekroczony timeout - max 60 prób!");
  EXPECT_EQ(fake.requests_to(Endpoint::AuthStatus).size(), 60u);
  // Sixty polls 2 s apart sleep 118 s if the last one is not followed by a pause and 120 s if it
  // is. Both are accepted.
  EXPECT_LE(clock.total_slept(), 120s);
  EXPECT_GE(clock.total_slept(), 118s);
}

TEST_F(KsefAuthenticatorTest, CertificateIsChosenByUsageElseTheFirstOne) {
  struct Case {
    std::vector<std::vector<std::string>> usages;
    size_t expected_key;
  };
  // expected_key is the position of the certificate whose key must be used. In the first row only
  // certificate 1 has KsefTokenEncryption, in the second both have it and the first wins, and in
  // the third none has it, so the choice falls back to 0.
  const Case cases[] = {
      {{{"SymmetricKeyEncryption"}, {"SymmetricKeyEncryption", "KsefTokenEncryption"}}, 1},
      {{{"KsefTokenEncryption"}, {"KsefTokenEncryption"}}, 0},
      {{{"Other"}, {"SymmetricKeyEncryption"}}, 0},
  };
  for (const auto& c : cases) {
    fake.set_certificates(c.usages);
    KsefAuthenticator auth = make();
    auth.full_authentication();
    // The fake keeps its records across the loop, so the last index belongs to the login just
    // made.
    EXPECT_EQ(fake.token_certificate_indexes().back(), c.expected_key);
  }
}

TEST_F(KsefAuthenticatorTest, NonAsciiTokenIsSentAsUtf8) {
  const std::string token = "zażółć-gęślą-jaźń";
  fake.set_credentials(NIP, token);
  KsefAuthenticator auth = make(token);
  auth.full_authentication();
  EXPECT_EQ(fake.decrypted_tokens().at(0), token + "|" + std::to_string(auth.timestamp_ms));
}

TEST_F(KsefAuthenticatorTest, HttpFailuresOfEachStepCarryStatusAndBody) {
  struct Case {
    Endpoint endpoint;
    FakeResponse response;
    std::string expected;
  };
  // Each row breaks one step and names how the error must begin. The last three rows answer with
  // success but leave out a field the client needs, and the message must then start with the name
  // of that field.
  const Case cases[] = {
      {Endpoint::Challenge, {500, "awaria", "text/plain", {}}, "Błąd HTTP 500: awaria"},
      {Endpoint::KsefToken, FakeResponse::bad_request(21111, "Wyzwanie"), "Błąd HTTP 400: {\"exception\""},
      {Endpoint::AuthStatus, {401, "{}", "application/json", {}}, "Błąd HTTP 401: {}"},
      {Endpoint::Redeem, {400, "juz pobrane", "text/plain", {}}, "Błąd HTTP 400: juz pobrane"},
      {Endpoint::Certificates, {503, "", "text/plain", {}}, "Nie można pobrać certyfikatu: 503"},
      {Endpoint::Certificates, FakeResponse::json(200, nlohmann::json::array()), "Brak certyfikatów w odpowiedzi"},
      {Endpoint::Certificates, {200, "", "application/json", {}}, "Brak certyfikatów w odpowiedzi"},
      {Endpoint::Challenge, FakeResponse::json(200, {{"timestampMs", 1}}), "challenge"},
      {Endpoint::KsefToken, FakeResponse::json(202, {{"referenceNumber", "R"}}), "authenticationToken"},
      {Endpoint::Redeem, FakeResponse::json(200, {{"accessToken", {{"token", "a"}}}}), "refreshToken"},
  };
  for (const auto& c : cases) {
    // The loop relies on a scripted answer being used up by a single request. The first row makes
    // the challenge fail with 500, yet the second must get past the challenge to reach its own
    // failure at the token submission.
    fake.script(c.endpoint, c.response);
    KsefAuthenticator auth = make();
    std::string message = ksef_error_message([&] { auth.full_authentication(); });
    // Compares the beginning only. substr cuts at the end of a shorter message, so a short or
    // empty text fails the comparison instead of throwing.
    EXPECT_EQ(message.substr(0, c.expected.size()), c.expected) << message;
  }
}

TEST_F(KsefAuthenticatorTest, AnswerThatIsNotJsonFailsWithTheReadersError) {
  fake.script(Endpoint::Challenge, {200, "<html>", "text/html", {}});
  KsefAuthenticator auth = make();
  EXPECT_THROW(auth.full_authentication(), ksef::KsefError);
}

TEST_F(KsefAuthenticatorTest, StepsWithoutTheirTokensFailAtOnce) {
  KsefAuthenticator auth = make();
  // Both steps check their preconditions before touching the network, which the empty request list
  // at the end confirms.
  EXPECT_EQ(ksef_error_message([&] { auth.check_auth_status(); }), "Brak reference number lub auth token!");
  EXPECT_EQ(ksef_error_message([&] { auth.redeem_access_token(); }), "Brak auth token!");
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(KsefAuthenticatorTest, RedeemWorksOnceOnly) {
  KsefAuthenticator auth = make();
  auth.full_authentication();
  // The login has already redeemed once, so this second call reaches the service and is refused
  // there with a 400. The client itself does not stop it.
  EXPECT_EQ(ksef_error_message([&] { auth.redeem_access_token(); }).rfind("Błąd HTTP 400: ", 0), 0u);
}

TEST_F(KsefAuthenticatorTest, NetworkErrorCarriesTheClientTextAndNoSecret) {
  std::string url;
  {
    // The inner scope destroys this server before the login starts. Its address is copied out
    // first and stays valid as text, so the connection attempt finds no listener.
    fake_ksef::FakeKsef closed;
    url = closed.base_url();
  }  // nothing listens there any more
  KsefAuthenticator auth(url, NIP, TOKEN, clock);
  std::string message = ksef_error_message([&] { auth.full_authentication(); });
  // The wording comes from the HTTP client, so it is enough that there is some text and that it
  // does not contain the token.
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(message.find(TOKEN), std::string::npos);
}

TEST_F(KsefAuthenticatorTest, TokenLeavesTheProcessOnlyEncrypted) {
  fake.set_auth_pending_polls(1);
  KsefAuthenticator auth = make();
  auth.full_authentication();
  // A distinctive fragment of the token, so a partial leak would show too.
  for (const auto& request : fake.requests()) {
    // The fragment has to stay a part of TOKEN. If TOKEN changes without it, these searches find
    // nothing whatever is sent.
    EXPECT_EQ(request.body.find("a1b2c3d4e5f6"), std::string::npos) << request.target;
    EXPECT_EQ(request.target.find("a1b2c3d4e5f6"), std::string::npos);
    for (const auto& [name, value] : request.headers) EXPECT_EQ(value.find("a1b2c3d4e5f6"), std::string::npos) << name;
  }
  // Shows that the token really was submitted, since the searches above would also succeed if it
  // had not been sent at all.
  EXPECT_EQ(fake.decrypted_tokens().at(0).find(TOKEN), 0u);
}

}  // namespace
