// Shared set-up of the KSeF client tests: a fake KSeF on 127.0.0.1 and a fake clock.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "fake_ksef.h"
#include "ksef/http_client.h"
#include "ksef/ksef_error.h"
#include "support/fake_clock.h"

namespace ksef_test {

inline constexpr const char* NIP = "5265877635";
inline constexpr const char* TOKEN = "20250101-EC-1A2B3C4D5E-6F7A8B9C0D-EE|nip-5265877635|a1b2c3d4e5f6";

class KsefFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ksef::ksef_http_global_init();
    fake.set_credentials(NIP, TOKEN);
  }

  fake_ksef::FakeKsef fake;
  testsupport::FakeClock clock;
};

// The message of the KsefError that `action` throws; fails the test when none is thrown.
template <class F>
std::string ksef_error_message(F&& action) {
  try {
    action();
  } catch (const ksef::KsefError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no KsefError was thrown";
  return "";
}

}  // namespace ksef_test
