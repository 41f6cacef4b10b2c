// The registry clients pointed at a fake GUS BIR and a fake VAT whitelist of their own.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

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

// Both fakes, with the registry clients pointed at them (short time-outs) while the object lives;
// the production service takes PRODUCTION_KEY.
struct FakeRegistries {
  FakeRegistries() {
    ksef::ksef_http_global_init();
    gus.add_production_key(PRODUCTION_KEY);
    lookup::set_lookup_settings({gus.service_url(true), gus.service_url(false), whitelist.base_url(),
                                 fake_lookup::GUS_PUBLIC_TEST_KEY, 2, 2});
  }
  ~FakeRegistries() { lookup::set_lookup_settings(lookup::LookupSettings{}); }

  fake_lookup::FakeGus gus;
  fake_lookup::FakeWhitelist whitelist;
};

class LookupTest : public ::testing::Test, protected FakeRegistries {};

// The message of the error of type E that `call` throws, or "<no error>".
template <class E>
std::string error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const E& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace lookup_test
