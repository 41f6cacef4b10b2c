// Constants shared by the KSeF client and the API base address taken from KSEF_API_URL.
#pragma once
#include <string>

namespace ksef {

inline constexpr int HTTP_TIMEOUT = 30;          // seconds per HTTP request
inline constexpr int MAX_STATUS_CHECKS = 60;     // rounds of the authentication-status poll
inline constexpr int STATUS_CHECK_INTERVAL = 2;  // seconds between two status polls

inline constexpr const char* DEFAULT_KSEF_API_URL = "https://api.ksef.mf.gov.pl/v2";

// KSEF_API_URL as read the first time this is called, else the production API base.
const std::string& ksef_api_url();

}  // namespace ksef
