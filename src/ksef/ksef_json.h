// Reading KSeF's JSON answers: parse errors and missing fields become KsefError with the
// JSON reader's text or the missing field's name.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace ksef {

nlohmann::json parse_json_answer(const std::string& body);

// The value at a dotted path ("authenticationToken.token"); throws KsefError naming the field.
const nlohmann::json& require_field(const nlohmann::json& object, const std::string& dotted_path);
std::string require_string(const nlohmann::json& object, const std::string& dotted_path);

}  // namespace ksef
