// Opening an address in the user's default browser, and probing whether a TCP port answers.
#pragma once
#include <string>

namespace platform {

// Asks the system to open url in the default browser; false when that could not be started.
bool open_url_in_browser(const std::string& url);

// True when a TCP connection to host:port succeeds within timeout_ms; the connection is
// closed at once.
bool can_connect(const std::string& host, int port, int timeout_ms);

}  // namespace platform
