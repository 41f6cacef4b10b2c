// An in-process application for the template API and the issue page: the templates' and the
// page's tokens as the pages hand them out, templates made through the API, and the issue form
// posted as the page's script posts it (multipart), with a form that passes every check.
#pragma once
#include <chrono>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "test_server.h"

namespace issue_http {

using nlohmann::json;
using Form = std::map<std::string, std::string>;

// Local time through core's clock, so years and dates in forms follow the day of the run; the save
// tests also build the counter's key from this year.
inline std::string this_year() { return core::local_time_text("%Y"); }
inline std::string today() { return core::local_time_text("%Y-%m-%d"); }

// Holds the 18 ids the profile check requires and appends the caller's extras after them. Tests
// lean on both ends of that order: one erases index 0 to drop chkAdresL1, another reads its
// rewritten extra from the back.
inline json minimal_profile(std::initializer_list<const char*> more = {}) {
  json profile = {{"selected_field_ids",
                   {"chkAdresL1", "chkBuyerNIP", "chkDataWytworzeniaFa", "chkFaCena", "chkFaDataFa", "chkFaIlosc",
                    "chkFaJednostkaMiary", "chkFaKwotaBrutto", "chkFaKwotaNetto", "chkFaNumerFa", "chkFaOpis",
                    "chkFaRodzajFa", "chkFaStawkaVAT", "chkKodFormularza", "chkNIP", "chkNazwa", "chkSystemInfo",
                    "chkWariantFormularza"}},
                  {"required_field_ids", json::array()}};
  for (const char* id : more) profile["selected_field_ids"].push_back(id);
  return profile;
}

// Every value is text, as a form field would carry it, so a caller can pass "12,5" or an unknown
// rate unchanged. The two amounts stay "0.00" whatever the price; the totals the save tests expect
// come from quantity, price, discount and rate.
inline json row(const std::string& name, const std::string& quantity, const std::string& price,
                const std::string& vat = "23", const std::string& discount = "") {
  return {{"name", name},     {"quantity", quantity}, {"unit", "szt"},         {"price", price},
          {"discount", discount}, {"vat", vat},       {"netAmount", "0.00"},   {"grossAmount", "0.00"}};
}

// gtest builds a new instance for each test, so each one talks to its own server object and
// client. The template helpers go through the API, and the issue helpers fetch a page token before
// they post.
class IssueHttpTest : public ::testing::Test {
 protected:
  // Needs an answer with a JSON body; anything else makes the parser throw, which gtest reports as
  // a failed test.
  static json json_of(const httplib::Result& r) { return json::parse(r->body); }
  static bool has(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

  std::string templates_token() {
    return testsupport::find_attribute_after(client.get("/ustawienia-sprzedawcy")->body, "id=\"stworz-szablon-button\"",
                                             "data-csrf");
  }
  // Reads a token from the settings page before each request that should carry one. A null body is
  // sent as an empty body, not as the text "null".
  httplib::Result templates_api(const std::string& method, const std::string& path, const json& body,
                                bool with_token = true) {
    httplib::Headers headers;
    if (with_token) headers.emplace("X-CSRF-Token", templates_token());
    return client.send(method, path, body.is_null() ? "" : body.dump(), "application/json", headers);
  }
  // Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. After a
  // refusal without a template_id, the conversion of the missing value throws and ends the test
  // there.
  std::int64_t create_template(const std::string& name, const json& profile = minimal_profile(), bool is_default = false) {
    auto r = templates_api("POST", "/api/invoice-templates", {{"name", name}, {"profile", profile}, {"is_default", is_default}});
    EXPECT_EQ(r->status, 200) << r->body;
    return json_of(r)["template_id"].get<std::int64_t>();
  }

  // The page's token, as GET /wystaw-fakture hands it out.
  std::string page_token(const std::string& query = "") {
    // The query must bring its own "?". At least one active template must exist, since the page
    // answers 400 without one.
    auto r = client.get("/wystaw-fakture" + query);
    EXPECT_EQ(r->status, 200) << r->body;
    return testsupport::find_attribute_after(r->body, "name=\"issue_invoice_csrf_token\"", "value");
  }

  // An empty edit_draft_id makes this a new draft. The single row is 1 x 100 at 23 %, so its
  // totals are net 100.00 and gross 123.00. The number is left to the caller because a number
  // already in use is refused.
  Form valid_form(std::int64_t template_id, const std::string& number) {
    return {{"template_id", std::to_string(template_id)},
            {"edit_draft_id", ""},
            {"header_form_code", "FA"},
            {"header_variant", "3"},
            {"header_created_at", today()},
            {"header_system_info", "TAVIR-KSEF v1.0"},
            {"nip_seller", "5265877635"},
            {"seller_name", "Sprzedawca Sp. z o.o."},
            {"seller_address_line1", "ul. Polna 1, 00-001 Warszawa"},
            {"buyer_nip", "7740001454"},
            {"buyer_name", "Nabywca S.A."},
            {"buyer_address_line1", "ul. Długa 5, 30-001 Kraków"},
            {"invoice_number", number},
            {"issue_date", today()},
            {"invoice_type", "FA"},
            {"currency", "PLN"},
            {"items_data", json::array({row("Usługa", "1", "100")}).dump()}};
  }

  // The form as the page's script posts it; the token in the field unless a header is given.
  httplib::Result post_issue(Form form, const std::string& token, bool in_header = true) {
    httplib::Headers headers;
    // An empty token with in_header set sends no token at all, which is how a test posts without
    // one.
    if (in_header && !token.empty()) headers.emplace("X-CSRF-Token", token);
    if (!in_header) form["issue_invoice_csrf_token"] = token;
    httplib::MultipartFormDataItems items;
    // The empty file name and content type make each part a plain field rather than an uploaded
    // file.
    for (const auto& [name, value] : form) items.push_back({name, value, "", ""});
    return client.post_multipart("/wystaw-fakture", items, headers);
  }
  // Posts with a fresh page token and returns the answer.
  httplib::Result save(const Form& form) { return post_issue(form, page_token()); }

  // Declared before the client, which is initialised from it: members are built in this order and
  // destroyed in reverse, so the client never outlives its server.
  testsupport::TestServer server;
  testsupport::TestServer::Client client = server.client();
};

}  // namespace issue_http
