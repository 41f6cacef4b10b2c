// A store of the test's own with every table, and the HTTP application in-process on it.
#pragma once
#include <memory>

#include "db/db_fixture.h"
#include "report_invoices.h"
#include "test_server.h"

namespace reporttest {

class ReportServerTest : public dbtest::StoreTest {
 protected:
  void SetUp() override {
    dbtest::StoreTest::SetUp();
    server = std::make_unique<testsupport::TestServer>();
  }
  void TearDown() override {
    server.reset();
    dbtest::StoreTest::TearDown();
  }
  std::unique_ptr<testsupport::TestServer> server;
};

}  // namespace reporttest
