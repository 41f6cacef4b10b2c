// An in-process application for the catalogue, lookup and seller pages, with helpers that read
// a page's form token and follow a redirect to the page that shows its flash messages.
#pragma once
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_server.h"

namespace catalog_test {

class CatalogTest : public ::testing::Test {
 protected:
  // The form token of the page at `path`, read from the form with that id.
  std::string form_token(const std::string& path, const std::string& form_id) {
    auto r = client.get(path);
    EXPECT_EQ(r->status, 200) << path;
    return testsupport::find_attribute_after(r->body, "id=\"" + form_id + "\"", "value");
  }
  // The page a redirect leads to (asserted to be a redirect to `expected`).
  std::string follow(const httplib::Result& r, const std::string& expected) {
    EXPECT_EQ(r->status, 302);
    EXPECT_EQ(r->get_header_value("Location"), expected);
    return client.get(r->get_header_value("Location"))->body;
  }
  httplib::Result send_delete(const std::string& path, const std::string& token) {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("X-CSRF-Token", token);
    return client.send("DELETE", path, "", "", headers);
  }
  static nlohmann::json json_of(const httplib::Result& r) { return nlohmann::json::parse(r->body); }

  testsupport::TestServer server;
  testsupport::TestServer::Client client = server.client();
};

inline bool has(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

}  // namespace catalog_test
