// Every document of the table goes through the fake KSeF's online session, which decrypts it
// and checks it against the FA(3) schema as KSeF does, and is accepted with a KSeF number.
#include <gtest/gtest.h>

#include "draft_table.h"
#include "fake_ksef.h"
#include "ksef/http_client.h"
#include "ksef/ksef_invoice_manager.h"
#include "support/fake_clock.h"
#include "support/test_paths.h"

namespace {

TEST(KsefOnlineSession, AcceptsEveryDocumentOfTheTable) {
  ksef::ksef_http_global_init();
  fake_ksef::FakeKsef fake;
  fake.check_invoices_against_schema(fa3_test::schema_path().parent_path());
  testsupport::FakeClock clock;
  ksef::KsefInvoiceManager manager(fake.base_url(), fake.issue_access_token(), fa3_test::SELLER_NIP, clock);

  for (const auto& c : fa3_test::draft_table()) {
    SCOPED_TRACE(c.name);
    const std::string xml = fa3_test::build(c.draft, c.items);
    const auto result = manager.send_invoice_online_with_session(xml);
    EXPECT_EQ(result.invoice_status["status"]["code"], 200) << result.invoice_status.dump();
    EXPECT_FALSE(result.invoice_status.value("ksefNumber", "").empty());
    EXPECT_TRUE(result.upo.has_value());
  }
  const auto received = fake.received_invoices();
  ASSERT_EQ(received.size(), fa3_test::draft_table().size());
  EXPECT_EQ(received.front().xml, fa3_test::build(fa3_test::draft_table().front().draft, fa3_test::draft_table().front().items));
}

}  // namespace
