/*
 * Reads KSEF_API_URL once into a function-local static; an empty variable counts as unset.
 */
#include "ksef/ksef_settings.h"

#include <cstdlib>

namespace ksef {

const std::string& ksef_api_url() {
  static const std::string url = [] {
    const char* value = std::getenv("KSEF_API_URL");
    return std::string(value && *value ? value : DEFAULT_KSEF_API_URL);
  }();
  return url;
}

}  // namespace ksef
