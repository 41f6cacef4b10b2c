// The registry clients pointed at a fake GUS BIR and a fake VAT whitelist of their own, with
// short time-outs.
#pragma once
#include <gtest/gtest.h>

#include "fake_gus.h"
#include "fake_whitelist.h"
#include "ksef/http_client.h"
#include "lookup/lookup_settings.h"

namespace lookup_test {

constexpr const char* NIP = "5265877635";
constexpr const char* PRODUCTION_KEY = "prodkey0123456789abc";

inline fake_lookup::GusEntity sample_entity() {
  return {NIP, "001234567", "Kowalski & Syn Sp. z o.o.", "ul. Test-Krucza", "12", "3", "00-001", "Warszawa", "P"};
}

class LookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ksef::ksef_http_global_init();
    gus.add_production_key(PRODUCTION_KEY);
    lookup::set_lookup_settings({gus.service_url(true), gus.service_url(false), whitelist.base_url(),
                                 fake_lookup::GUS_PUBLIC_TEST_KEY, 1, 1});
  }
  void TearDown() override { lookup::set_lookup_settings(lookup::LookupSettings{}); }

  fake_lookup::FakeGus gus;
  fake_lookup::FakeWhitelist whitelist;
};

}  // namespace lookup_test
