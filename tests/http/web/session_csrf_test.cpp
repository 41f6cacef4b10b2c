// Sessions, flash messages and the CSRF helpers.
#include <gtest/gtest.h>

#include <thread>

#include "web/csrf.h"
#include "web/render.h"
#include "web/session.h"
#include "web/template_filters.h"

namespace {


// Each row is one request against the same session token. The rows cover white space trimmed
// around a header token, a blank header giving way to the field, and tokens one character too
// short or too long.
TEST(Csrf, StableTokenChecksTakeTheHeaderElseTheFormField) {
  web::Session s;
  web::ensure_stable_csrf_tokens(s);
  const std::string token = s.get(web::SHUTDOWN_CSRF);
  // ASSERT rather than EXPECT, because the rows are derived from this token: with an empty one,
  // substr(1) would throw instead of reporting a failure.
  ASSERT_EQ(token.size(), 43u);
  struct Case { std::string header, field; bool valid; };
  const Case cases[] = {
      {token, "", true},
      {"  " + token + "\t", "", true},
      {"   ", token, true},  // white-space header falls back to the field
      {"", token, true},
      {"wrong", token, false},  // a non-empty header is the one that counts
      {"", "", false},
      {token.substr(1), "", false},
      {"", token + "x", false},
  };
  for (const auto& c : cases) {
    httplib::Request req;
    // An empty string in a row means the header or field is not sent. The row of three spaces is
    // therefore the one that tests a header that is present but blank.
    if (!c.header.empty()) req.set_header("X-CSRF-Token", c.header);
    if (!c.field.empty()) req.params.emplace("csrf_token", c.field);
    EXPECT_EQ(web::is_csrf_valid(s, web::SHUTDOWN_CSRF, req), c.valid) << "[" << c.header << "][" << c.field << "]";
  }
}

// The same token is sent both ways, so its place in the request is the only thing that can decide
// the result.
TEST(Csrf, ClearDatabaseTokenIsReadOnlyFromTheFormField) {
  web::Session s;
  web::ensure_stable_csrf_tokens(s);
  const std::string token = s.get(web::CLEAR_DB_CSRF);
  httplib::Request header_only;
  header_only.set_header("X-CSRF-Token", token);
  EXPECT_FALSE(web::is_form_csrf_valid(s, web::CLEAR_DB_CSRF, header_only));
  httplib::Request field;
  field.params.emplace("csrf_token", token);
  EXPECT_TRUE(web::is_form_csrf_valid(s, web::CLEAR_DB_CSRF, field));
}

TEST(Csrf, EmptySessionTokenNeverMatches) {
  // The session is left without ensure_stable_csrf_tokens, so it has no token to compare, while
  // the request sends an empty one. Plain string equality would accept that pair.
  web::Session s;
  httplib::Request req;
  req.params.emplace("csrf_token", "");
  EXPECT_FALSE(web::is_csrf_valid(s, web::DRAFTS_CSRF, req));
  EXPECT_FALSE(web::tokens_match("", ""));
}

TEST(Csrf, StableTokensSurviveChecksAndAreRemadeAfterClear) {
  web::Session s;
  web::ensure_stable_csrf_tokens(s);
  const std::string before = s.get(web::INVOICE_TEMPLATES_CSRF);
  // A second call must keep what is there, or forms already rendered with the earlier token would
  // stop working.
  web::ensure_stable_csrf_tokens(s);
  EXPECT_EQ(s.get(web::INVOICE_TEMPLATES_CSRF), before);
  s.clear();
  EXPECT_FALSE(s.has(web::INVOICE_TEMPLATES_CSRF));
  web::ensure_stable_csrf_tokens(s);
  EXPECT_NE(s.get(web::INVOICE_TEMPLATES_CSRF), before);
  // Only inequality is checked, so the order in which the two calls are evaluated does not matter.
  EXPECT_NE(web::rotate_csrf_token(s, "ksef_settings_csrf"), web::rotate_csrf_token(s, "ksef_settings_csrf"));
}

TEST(Session, FlashesAreTakenOnceInOrderWithTheirCategories) {
  web::Session s;
  // No category is given here; it comes back as "message".
  s.flash("pierwszy");
  s.flash("drugi", "danger");
  auto taken = s.take_flashes();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].category, "message");
  EXPECT_EQ(taken[0].text, "pierwszy");
  EXPECT_EQ(taken[1].category, "danger");
  // Taking also removes: the second take finds nothing.
  EXPECT_TRUE(s.take_flashes().empty());
}

TEST(Session, ConcurrentWritersOfOneSessionLoseNothing) {
  web::Session s;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&s, t] {
      for (int i = 0; i < 200; ++i) s.flash(std::to_string(t) + ":" + std::to_string(i));
    });
  }
  // The threads hold the session by reference, so they are joined before it is read or destroyed.
  for (auto& th : threads) th.join();
  // 8 threads times 200 messages. A lost update would lower the count; the order between threads
  // is left open.
  EXPECT_EQ(s.take_flashes().size(), 1600u);
}

TEST(Session, CookieValueFindsTheNamedCookie) {
  EXPECT_EQ(web::cookie_value("a=1; tavir_session=xyz.abc; b=2", "tavir_session"), "xyz.abc");
  // The cookie name must match whole, not as a prefix.
  EXPECT_EQ(web::cookie_value("tavir_session_old=1", "tavir_session"), "");
  EXPECT_EQ(web::cookie_value("", "tavir_session"), "");
}

TEST(TemplateFilters, RegexSearchAndFindall) {
  EXPECT_EQ(web::regex_search("FV/2026/12/001", R"((\d{4}))"), "2026");
  EXPECT_EQ(web::regex_search("bez cyfr", R"((\d+))"), "");
  EXPECT_EQ(web::regex_search("", R"((\d+))"), "");
  // A pattern that does not compile gives empty text, not an exception.
  EXPECT_EQ(web::regex_search("abc", "(unclosed"), "");
  using Groups = std::vector<std::vector<std::string>>;
  // Without a group a row holds the whole match; with groups it holds just the groups, so "a1"
  // gives "1" for one group and "a", "1" for two.
  EXPECT_EQ(web::regex_findall("a1 b22 c333", R"(\d+)"), (Groups{{"1"}, {"22"}, {"333"}}));
  EXPECT_EQ(web::regex_findall("a1 b22", R"([a-z](\d+))"), (Groups{{"1"}, {"22"}}));
  EXPECT_EQ(web::regex_findall("a1 b22", R"(([a-z])(\d+))"), (Groups{{"a", "1"}, {"b", "22"}}));
  EXPECT_EQ(web::regex_findall("", R"(\d)"), Groups{});
}

TEST(TemplateRendering, EscapesValuesAndOffersTheFilters) {
  // The name checks HTML escaping, and the two numbers check that 7 and 1.5 print without added
  // digits. In the section, the first line is the pattern and the rest is the text, with number
  // already filled in when the search runs.
  nlohmann::json view = {{"name", "<script>alert(1)</script>"}, {"number", "FV/2026/7"}, {"count", 7}, {"price", 1.5}};
  std::string out = web::render_template_text(
      "{{name}}|{{#regex_search}}(\\d{4})\n{{number}}{{/regex_search}}|{{count}}|{{price}}", view);
  EXPECT_EQ(out, "&lt;script&gt;alert(1)&lt;/script&gt;|2026|7|1.5");
}

}  // namespace
