/*
 * Polls until the server answers, at worst about 25 × (200 + 200) ms = 10 s, then calls open_url;
 * pauses go through clock.
 */
#include "app/browser_opener.h"

namespace app {

void open_browser(const std::string& host, int port, const std::string& url, core::Clock& clock,
                  bool (*open_url)(const std::string&), bool (*probe)(const std::string&, int, int)) {
  for (int attempt = 0; attempt < 25; ++attempt) {
    if (probe(host, port, 200)) break;
    clock.sleep_for(std::chrono::milliseconds(200));
  }
  open_url(url);
}

}  // namespace app
