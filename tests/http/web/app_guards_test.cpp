// The request pipeline every answer goes through: security headers, Host guard, cross-site
// guard and the session cookie.
#include <gtest/gtest.h>

#include "test_server.h"
#include "web/csrf.h"

namespace {

// A page that renders the shared frame whatever is stored.
constexpr const char* PAGE = "/ksef-settings";

using testsupport::TestServer;

// ASSERT_TRUE in a void helper returns only from the helper: after a failed request these checks
// stop, but the calling test goes on with its next one.
void expect_security_headers(const httplib::Result& r) {
  ASSERT_TRUE(r);
  EXPECT_EQ(r->get_header_value("X-Frame-Options"), "DENY") << "status " << r->status;
  EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff") << "status " << r->status;
}

TEST(AppPipeline, EveryAnswerCarriesTheSecurityHeaders) {
  TestServer server;
  server.context();
  auto client = server.client();
  // The five requests end at different points: a rendered page, a static file, an unknown path, a
  // foreign Host and a foreign Origin. Refusals need the headers as much as pages do.
  expect_security_headers(client.get(PAGE));
  expect_security_headers(client.get("/static/custom_tab_borders.css"));
  expect_security_headers(client.get("/no-such-page"));
  expect_security_headers(client.get(PAGE, {{"Host", "evil.example:80"}}));
  expect_security_headers(client.send("POST", "/", "", "text/plain", {{"Origin", "http://evil.example"}}));
}

TEST(AppPipeline, RefusesForeignHostNames) {
  TestServer server;
  auto client = server.client();
  const std::string port = std::to_string(server.port());
  struct Case { std::string host; int status; };
  // The port is part of the match: the right address with no port, or with port 1, is refused just
  // like a foreign name. Letter case in the name does not matter.
  for (const Case& c : {Case{"127.0.0.1:" + port, 200}, Case{"localhost:" + port, 200},
                        Case{"LOCALHOST:" + port, 200}, Case{"attacker.example:" + port, 421},
                        Case{"127.0.0.1", 421}, Case{"127.0.0.1:1", 421}}) {
    auto r = client.get(PAGE, {{"Host", c.host}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.host;
  }
}

TEST(AppPipeline, RefusesCrossSiteWritesBeforeTheHandler) {
  TestServer server;
  // This must be the owner's client: a stranger is answered 403 as well, so the accepted cases
  // below could not be told from refused ones.
  auto client = server.client();
  const std::string own = "http://127.0.0.1:" + std::to_string(server.port());
  struct Case { httplib::Headers headers; bool refused; };
  const Case cases[] = {
      {{{"Origin", "http://127.0.0.1:1"}}, true},   // another port of loopback is another origin
      {{{"Origin", "null"}}, true},
      {{{"Origin", "https://evil.example"}}, true},
      {{{"Sec-Fetch-Site", "cross-site"}}, true},
      {{{"Origin", own}}, false},
      {{{"Origin", "http://localhost:" + std::to_string(server.port())}}, false},
      {{{"Sec-Fetch-Site", "same-site"}}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    auto r = client.send("POST", "/", "x=1", "application/x-www-form-urlencoded", c.headers);
    ASSERT_TRUE(r);
    // Only 403 marks a refusal by the guard. What "/" itself answers to a POST does not matter
    // here, so the accepted cases just exclude that status.
    if (c.refused) EXPECT_EQ(r->status, 403);
    else EXPECT_NE(r->status, 403);
  }
  // Reads are never refused by the cross-site guard.
  auto r = client.get(PAGE, {{"Origin", "https://evil.example"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

TEST(AppPipeline, LaunchAddressGivesTheOwnersSignedHttpOnlyCookieAndDropsTheToken) {
  TestServer server;
  auto browser = server.stranger();
  auto r = browser.launch(server.launch_token());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  // The redirect target has no query, so the launch token does not stay in the address the browser
  // ends up on.
  EXPECT_EQ(r->get_header_value("Location"), "/");
  std::string set = r->get_header_value("Set-Cookie");
  EXPECT_NE(set.find("tavir_session="), std::string::npos);
  EXPECT_NE(set.find("HttpOnly"), std::string::npos);
  EXPECT_NE(set.find("SameSite=Strict"), std::string::npos);
  EXPECT_NE(set.find("Path=/"), std::string::npos);
  // An Expires date would let the cookie outlive the browser session.
  EXPECT_EQ(set.find("Expires"), std::string::npos);

  // The same cookie keeps the session: no new cookie on the next request, nor on a second
  // visit of the launch address (a second start of the program opens it again).
  auto again = browser.get(PAGE);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  EXPECT_FALSE(again->has_header("Set-Cookie"));
  auto relaunch = browser.launch(server.launch_token());
  EXPECT_EQ(relaunch->status, 302);
  EXPECT_FALSE(relaunch->has_header("Set-Cookie"));
  // Two launches with one cookie leave one session, so the second launch reused the first instead
  // of adding its own.
  EXPECT_EQ(server.context().sessions->size(), 1u);
}

TEST(AppPipeline, WrongLaunchTokenGetsTheShortPageAndNoSession) {
  TestServer server;
  const std::string token = server.launch_token();
  // Near misses: empty, first character missing, one character too many, and the right length with
  // other content. A comparison of prefixes or of lengths alone would let one of them through.
  for (std::string wrong : {std::string(), token.substr(1), token + "x", std::string(token.size(), 'A')}) {
    // A new stranger in each round, so that no round can profit from a cookie an earlier one was
    // given.
    auto browser = server.stranger();
    auto r = browser.launch(wrong);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403) << wrong;
    EXPECT_NE(r->body.find("Otwórz program z jego skrótu"), std::string::npos);
    EXPECT_FALSE(r->has_header("Set-Cookie"));
  }
  EXPECT_EQ(server.context().sessions->size(), 0u);
}

TEST(AppPipeline, PageCarriesTheSessionsStableTokens) {
  TestServer server;
  auto client = server.client();
  auto r = client.get(PAGE);
  ASSERT_TRUE(r);
  std::string clear_token = testsupport::find_attribute_after(r->body, "id=\"clear-db-form\"", "value");
  std::string shutdown_token = testsupport::find_attribute_after(r->body, "id=\"shutdown-button\"", "data-csrf");
  // The fixed length also rules out empty values, which the comparison with the second page would
  // accept as equal.
  EXPECT_EQ(clear_token.size(), 43u);
  EXPECT_EQ(shutdown_token.size(), 43u);
  // Each action has its own token, so the one for shutting down does not also fit clearing the
  // database.
  EXPECT_NE(clear_token, shutdown_token);
  // Stable: the next page shows the same tokens.
  auto r2 = client.get(PAGE);
  EXPECT_EQ(testsupport::find_attribute_after(r2->body, "id=\"clear-db-form\"", "value"), clear_token);
}

TEST(AppPipeline, ForgedOrForeignCookieIsNotTheOwners) {
  TestServer server;
  std::string cookie = server.client().cookie();

  // The cookie is a whole name=value pair. The forgeries add a character, replace all that follows
  // the first dot with AAAA, make up a value of the same dotted shape, and send an empty value.
  for (std::string forged : {cookie + "x", cookie.substr(0, cookie.find('.') + 1) + "AAAA",
                             std::string("tavir_session=") + "abc.def", std::string("tavir_session=")}) {
    auto other = server.stranger();
    other.set_cookie(forged);
    auto r = other.get(PAGE);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403) << forged;
    EXPECT_FALSE(r->has_header("Set-Cookie")) << forged;
    // This id is in the page the owner gets, so finding it here would mean the page was rendered
    // for a forged cookie.
    EXPECT_EQ(r->body.find("clear-db-form"), std::string::npos) << forged;
  }
}

TEST(AppPipeline, CookieSignedWithAnotherSecretIsNotAccepted) {
  std::string cookie;
  {
    // Server a is destroyed at the end of this block, before b starts; the cookie string is
    // declared outside so that it survives.
    TestServer a(web::AppOptions{.session_secret = "first-secret"});
    cookie = a.client().cookie();
  }
  TestServer b(web::AppOptions{.session_secret = "second-secret"});
  auto client = b.stranger();
  client.set_cookie(cookie);
  auto r = client.get(PAGE);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
}

}  // namespace
