// An in-process application with a stored KSeF login and helpers that put invoices into its
// database as synchronisation would.
#pragma once
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_server.h"

namespace dashboard_test {

// The ISO timestamp of `days` days before now (UTC, noon).
std::string days_ago(int days);

// A small FA(3) document with the given seller name, buyer name and goods.
std::string fa_xml(const std::string& seller, const std::string& buyer, const std::string& goods);

void seed_meta(const std::string& ksef_number, const std::string& subject, const std::string& date,
               nlohmann::json meta = nlohmann::json::object());
void seed_supplier(const std::string& nip, const std::string& name);

class DashboardTest : public ::testing::Test {
 protected:
  DashboardTest();
  // The dashboard page of the query, asserted to be 200.
  std::string page(const std::string& query);

  testsupport::TestServer server;
  testsupport::TestServer::Client client;
};

// Index of `needle` in `hay`, or npos; for checking the order of rows.
size_t pos(const std::string& hay, const std::string& needle);

}  // namespace dashboard_test
