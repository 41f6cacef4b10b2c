// Where the outside registries are reached: the GUS BIR production and test services and the
// VAT whitelist, read from the environment once, and the key GUS publishes for its test service.
#pragma once
#include <string>

namespace lookup {

inline constexpr const char* DEFAULT_GUS_URL = "https://wyszukiwarkaregon.stat.gov.pl/wsBIR/UslugaBIRzewnPubl.svc";
inline constexpr const char* DEFAULT_GUS_TEST_URL =
    "https://wyszukiwarkaregontest.stat.gov.pl/wsBIR/UslugaBIRzewnPubl.svc";
inline constexpr const char* DEFAULT_WHITELIST_URL = "https://wl-api.mf.gov.pl";
// The public key of the GUS BIR test service, used there when the user has set no key.
inline constexpr const char* DEFAULT_GUS_TEST_KEY = "abcde12345abcde12345";

inline constexpr int GUS_TIMEOUT = 20;        // seconds per GUS request
inline constexpr int WHITELIST_TIMEOUT = 10;  // seconds for the whitelist request

struct LookupSettings {
  std::string gus_url;        // KSEF_GUS_URL
  std::string gus_test_url;   // KSEF_GUS_TEST_URL
  std::string whitelist_url;  // KSEF_WHITELIST_URL, without a trailing "/"
  std::string gus_test_key;   // KSEF_GUS_TEST_KEY
  int gus_timeout_seconds = GUS_TIMEOUT;
  int whitelist_timeout_seconds = WHITELIST_TIMEOUT;
};

// The settings set last, else the environment as read the first time this is called (main calls
// it at start), else the defaults.
LookupSettings lookup_settings();
// Replaces the settings for the rest of the process (tests point them at local fakes).
void set_lookup_settings(LookupSettings settings);

}  // namespace lookup
