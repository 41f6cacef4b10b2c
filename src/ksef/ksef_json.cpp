/*
 * Turns an answer body into JSON and walks dotted paths through it, so callers get a usable value
 * or a KsefError. require_string adds a type check on top of require_field.
 */
#include "ksef/ksef_json.h"

#include "ksef/ksef_error.h"

namespace ksef {

nlohmann::json parse_json_answer(const std::string& body) {
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    throw KsefError(e.what());
  }
}

const nlohmann::json& require_field(const nlohmann::json& object, const std::string& dotted_path) {
  const nlohmann::json* current = &object;
  size_t start = 0;
  while (true) {
    size_t dot = dotted_path.find('.', start);
    std::string key = dotted_path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // A null member counts as missing, and so does a step into a non-object: for "a.b" with a = 5
    // the error names b.
    if (!current->is_object() || !current->contains(key) || (*current)[key].is_null()) {
      throw KsefError(key);
    }
    current = &(*current)[key];
    if (dot == std::string::npos) return *current;
    start = dot + 1;
  }
}

std::string require_string(const nlohmann::json& object, const std::string& dotted_path) {
  const nlohmann::json& value = require_field(object, dotted_path);
  if (!value.is_string()) throw KsefError(dotted_path.substr(dotted_path.rfind('.') + 1));
  return value.get<std::string>();
}

}  // namespace ksef
