// Shared set-up of the synchronisation tests: the fake KSeF with generated invoices, a fake
// clock that starts at the real now (the fake dates its answers by the real clock), a store in
// memory and a manager with a valid access token.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_ksef.h"
#include "ksef/http_client.h"
#include "ksef/ksef_invoice_manager.h"
#include "memory_store.h"
#include "support/fake_clock.h"
#include "sync/ksef_datetime.h"
#include "sync/metadata_sync.h"
#include "sync/rate_limit_state.h"

namespace synctest {

inline constexpr const char* NIP = "5265877635";

// The real now rounded down to a whole second, so that dates written without a fraction compare exactly.
inline std::chrono::system_clock::time_point whole_second_now() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

class SyncFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ksef::ksef_http_global_init();
    invoice_sync::_reset_rate_limit_state();
    token = fake.issue_access_token();
  }

  // `count` invoices of `subject` (wire name), stored `step` seconds apart from `first`.
  std::vector<std::string> add_invoices(const std::string& subject, int count, std::chrono::system_clock::time_point first,
                                        std::chrono::seconds step = std::chrono::seconds(60), const std::string& prefix = "") {
    std::vector<std::string> numbers;
    for (int i = 0; i < count; ++i) {
      std::string number = prefix + subject + "-" + std::to_string(next_number++);
      fake.add_invoice({{"ksefNumber", number},
                        {"permanentStorageDate", invoice_sync::_format_ksef_datetime(first + step * i)},
                        {"seller", {{"nip", NIP}, {"name", "Sprzedawca"}}},
                        {"grossAmount", 123.45}},
                       "<Faktura>" + number + "</Faktura>", subject);
      numbers.push_back(number);
    }
    return numbers;
  }

  ksef::KsefInvoiceManager manager() { return ksef::KsefInvoiceManager(fake.base_url(), token, NIP, clock); }

  invoice_sync::TabSyncResult sync_tab(const std::string& tab, const invoice_sync::ProgressCallback& progress = nullptr,
                                       const std::string& date_from = "") {
    auto m = manager();
    return invoice_sync::_sync_invoices_for_tab(tab, m, date_from, progress, {store, clock});
  }

  // The JSON bodies of the metadata queries the fake received, in order.
  std::vector<nlohmann::json> query_bodies() const {
    std::vector<nlohmann::json> out;
    for (const auto& r : fake.requests_to(fake_ksef::Endpoint::QueryMetadata)) out.push_back(nlohmann::json::parse(r.body));
    return out;
  }

  fake_ksef::FakeKsef fake;
  testsupport::FakeClock clock{whole_second_now()};
  MemoryStore store;
  std::string token;
  int next_number = 1;
};

}  // namespace synctest
