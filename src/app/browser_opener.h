// Opens the user's browser on the program's address once the server answers.
#pragma once
#include <string>

#include "core/clock.h"

namespace app {

// Up to 25 connection attempts to host:port (0.2 s time-out each, 0.2 s pause after a
// failure), then the browser is asked to open `url` (the launch address) whether or not the
// server answered. open_url is the browser call (replaced in tests).
void open_browser(const std::string& host, int port, const std::string& url, core::Clock& clock,
                  bool (*open_url)(const std::string&), bool (*probe)(const std::string&, int, int));

}  // namespace app
