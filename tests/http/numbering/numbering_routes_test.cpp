// The numbering endpoints and the numbering card of the KSeF settings page.
#include <gtest/gtest.h>

#include "core/config_manager.h"
#include "db/drafts.h"
#include "db/numbering.h"
#include "support/temp_dir.h"
#include "test_server.h"

namespace {

using nlohmann::json;

// Drives the invoice numbering endpoints over HTTP and checks both the replies and the state they
// leave behind. The tests post JSON through post(), then read the configuration or seed a draft by
// calling the core and db functions in-process, on the same state the server uses. Expected
// numbers are built from fa_prefix() plus a four-digit counter, so no literal prefix is tied to
// the current format.
class NumberingRoutes : public ::testing::Test {
 protected:
  // A wrong status is recorded as a failure but the body is still parsed, so the caller can
  // compare the message too. With no response at all it returns a null JSON value, which makes the
  // caller's comparison fail instead of dereferencing an empty result.
  json post(const std::string& path, const std::string& body, int expected_status) {
    auto r = client.post_json(path, body);
    EXPECT_TRUE(r);
    if (!r) return nullptr;
    EXPECT_EQ(r->status, expected_status) << path << " " << body;
    return json::parse(r->body);
  }
  std::string fa_prefix() { return db::invoice_number_prefix(std::nullopt, "FA"); }

  testsupport::TestServer server;
  // Must stay below server: members are initialised in declaration order, and this one is made
  // from the server.
  testsupport::TestServer::Client client = server.client();
};

TEST_F(NumberingRoutes, NextNumberOfEachTypeAnyOtherTypeIsFa) {
  struct Case {
    const char* query;
    const char* type;
  };
  // Spaces around the type are dropped, so "%20Zal%20" gives Zal, but case matters: "kor" is not
  // Kor and falls back to FA, as an empty query does.
  for (const Case& c : std::vector<Case>{{"", "FA"}, {"?type=Kor", "Kor"}, {"?type=%20Zal%20", "Zal"},
                                         {"?type=Roz", "Roz"}, {"?type=kor", "FA"}, {"?type=XYZ", "FA"}}) {
    auto r = client.get(std::string("/api/next-invoice-number") + c.query);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(json::parse(r->body),
              (json{{"status", "success"}, {"invoice_number", db::generate_invoice_number(std::nullopt, c.type)}}))
        << c.query;
  }

  // Damaging the configuration comes last, since the number lookups above need a readable one. The
  // running server notices at the next request and answers with an error, not with a number from
  // defaults.
  testsupport::write_file(server.storage_dir() / "config.json", "{broken");
  auto broken = client.get("/api/next-invoice-number");
  EXPECT_EQ(broken->status, 500);
  EXPECT_EQ(json::parse(broken->body)["status"], "error");
  EXPECT_NE(json::parse(broken->body)["message"].get<std::string>().find("uszkodzony"), std::string::npos);
}

TEST_F(NumberingRoutes, FormatIsSavedOnlyFromTheTable) {
  EXPECT_EQ(post("/api/save-invoice-number-format", R"({"format": " YYYY_MM_NR "})", 200),
            (json{{"status", "success"}, {"message", "Format zapisany."}}));
  EXPECT_EQ(core::config_manager().get_invoice_number_format(), "YYYY_MM_NR");
  for (const char* body : {R"({"format": "FV/{YYYY}"})", R"({"format": 1})", "not json", R"(["YYYY_MM_NR"])"})
    EXPECT_EQ(post("/api/save-invoice-number-format", body, 400),
              (json{{"status", "error"}, {"message", "Nieprawidlowy format."}}))
        << body;
  // The four refused bodies above left the earlier choice in place.
  EXPECT_EQ(core::config_manager().get_invoice_number_format(), "YYYY_MM_NR");
}

TEST_F(NumberingRoutes, NextNumberSetByHand) {
  const json set = post("/api/set-next-invoice-number", R"({"next_number": " 43 "})", 200);
  const std::string expected = fa_prefix() + "0043";
  EXPECT_EQ(set, (json{{"status", "success"},
                       {"message", "Następny numer ustawiony na " + expected + "."},
                       {"preview", expected}}));
  // The counter holds the last number used, not the next one: asking for 43 stores 42.
  EXPECT_EQ(core::config_manager().get_invoice_counters()[fa_prefix()], 42);
  EXPECT_EQ(post("/api/set-next-invoice-number", R"({"next_number": 7})", 200)["preview"], fa_prefix() + "0007")
      << "a JSON number and a lower number alike";
  EXPECT_EQ(core::config_manager().get_invoice_counters()[fa_prefix()], 6);

  // The draft's 0050 is above the counter's 6, so the next number is 50 + 1.
  db::create_draft_invoice({{"nip_seller", "1234567890"}, {"seller_name", "S"}, {"seller_address_line1", "A"},
                            {"invoice_type", "FA"}, {"issue_date", "2026-01-02"}, {"buyer_nip", ""},
                            {"buyer_name", "B"}, {"invoice_number", fa_prefix() + "0050"}});
  EXPECT_EQ(json::parse(client.get("/api/next-invoice-number")->body)["invoice_number"], fa_prefix() + "0051")
      << "a draft with a higher number wins";

  struct Case {
    const char* body;
    const char* message;
  };
  // Two refusals are told apart. Text, an exponent, a fraction, a missing field, unreadable JSON
  // and a value too long for 64 bits are not whole numbers; "0" and "-5" are, but fall below 1.
  for (const Case& c : std::vector<Case>{{R"({"next_number": "abc"})", "Podaj liczbę całkowitą (np. 43)."},
                                         {R"({"next_number": "1e3"})", "Podaj liczbę całkowitą (np. 43)."},
                                         {R"({"next_number": 4.5})", "Podaj liczbę całkowitą (np. 43)."},
                                         {R"({"next_number": "99999999999999999999"})",
                                          "Podaj liczbę całkowitą (np. 43)."},
                                         {R"({})", "Podaj liczbę całkowitą (np. 43)."},
                                         {"garbage", "Podaj liczbę całkowitą (np. 43)."},
                                         {R"({"next_number": "0"})", "Numer musi być >= 1."},
                                         {R"({"next_number": "-5"})", "Numer musi być >= 1."}})
    EXPECT_EQ(post("/api/set-next-invoice-number", c.body, 400), (json{{"status", "error"}, {"message", c.message}}))
        << c.body;
  EXPECT_EQ(core::config_manager().get_invoice_counters()[fa_prefix()], 6) << "refusals store nothing";
}

TEST_F(NumberingRoutes, SettingsPageShowsTheFormatsTheChoiceAndThePreview) {
  // The format is saved before the prefix is asked for, because the counter is filed under the
  // prefix that the format produces.
  core::config_manager().save_invoice_number_format("FV_YYYY_MM_NR");
  core::config_manager().set_invoice_counter(db::invoice_number_prefix(std::nullopt, "FA"), 12);
  const std::string html = client.get("/ksef-settings")->body;
  EXPECT_NE(html.find("<option value=\"FV_YYYY_MM_NR\" selected>FV/{YYYY}/{MM}/{NR} (np. FV/2026/04/0001)</option>"),
            std::string::npos);
  // The bracket right after the value shows that this option is not marked as selected.
  EXPECT_NE(html.find("<option value=\"FV_YYYY_NR\">"), std::string::npos);
  // Counter 12 is previewed as 0013.
  EXPECT_NE(html.find("<strong id=\"next-invoice-number\">" + fa_prefix() + "0013</strong>"), std::string::npos);
}

}  // namespace
