// Reading a text member of a JSON record that may lack it, hold another type, or not be an
// object at all (answers of KSeF and other services, stored records): all of these read as "".
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace core {

std::string string_member(const nlohmann::json& object, const char* key);

}  // namespace core
