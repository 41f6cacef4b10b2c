/*
 * Gives the stored seller record a fixed shape in which every field is text.
 * get_seller_defaults_record reads the configuration by the key list, and seller_info renames the
 * same fields for the issue form; both convert values through text_of.
 */
#include "web/seller_defaults.h"

#include "core/config_manager.h"

namespace web {
namespace {

std::string text_of(const nlohmann::json& record, const std::string& key) {
  auto it = record.find(key);
  // A missing key and a null both become empty text. Other values that are not strings keep their
  // JSON form, so a number 123 becomes "123".
  if (it == record.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

const std::vector<std::string>& seller_default_keys() {
  static const std::vector<std::string> KEYS = {"nip",          "name",        "address_line1", "address_line2",
                                                "address_country", "email",    "phone",         "bank_account",
                                                "issue_place",  "regon",       "krs",           "bdo"};
  return KEYS;
}

nlohmann::json get_seller_defaults_record() {
  auto stored = core::config_manager().get_seller_defaults();
  nlohmann::json record = nlohmann::json::object();
  // The empty object lets a caller tell "nothing stored" from a record whose fields are all empty.
  if (!stored || !stored->is_object()) return record;
  // Stored keys outside the list are dropped.
  for (const auto& key : seller_default_keys()) record[key] = text_of(*stored, key);
  return record;
}

nlohmann::json seller_info(const nlohmann::json& record) {
  const nlohmann::json r = record.is_object() ? record : nlohmann::json::object();
  return {{"name", text_of(r, "name")},
          {"nip", text_of(r, "nip")},
          {"address", text_of(r, "address_line1")},
          {"regon", text_of(r, "regon")},
          {"bdo", text_of(r, "bdo")},
          {"krs", text_of(r, "krs")},
          {"email", text_of(r, "email")},
          {"phone", text_of(r, "phone")},
          {"bank_account", text_of(r, "bank_account")},
          {"issue_place", text_of(r, "issue_place")},
          {"address2", text_of(r, "address_line2")},
          {"country", text_of(r, "address_country")}};
}

}  // namespace web
