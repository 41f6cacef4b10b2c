/*
 * Finds the member once and tests its type before get, which throws on a non-string.
 */
#include "core/json_text.h"

namespace core {

std::string string_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return "";
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace core
