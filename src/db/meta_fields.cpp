/*
 * Turns a metadata object of uncertain shape into plain text. Each getter gives an ordered list of
 * key paths to first_of, at_path walks one path down the nested objects, and as_text renders the
 * value it ends on. An empty string stands for both missing and unusable, and that is what moves
 * the search on to the next path.
 */
#include "db/meta_fields.h"

#include <initializer_list>

namespace db {
namespace {

using nlohmann::json;

// Null, arrays and objects without a text name give "", so a later path can still win. A zero
// counts as set: amount 0 becomes "0" and is taken before grossAmount.
std::string as_text(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number() || v.is_boolean()) return v.dump();
  if (v.is_object()) {
    const auto it = v.find("name");
    if (it != v.end() && it->is_string()) return it->get<std::string>();
  }
  return "";
}

// The value at a path of keys, "" when any step is missing.
std::string at_path(const json& meta, std::initializer_list<const char*> path) {
  const json* node = &meta;
  for (const char* key : path) {
    if (!node->is_object()) return "";
    const auto it = node->find(key);
    if (it == node->end()) return "";
    node = &*it;
  }
  return as_text(*node);
}

// The first non-empty of the paths.
std::string first_of(const json& meta, std::initializer_list<std::initializer_list<const char*>> paths) {
  for (const auto& path : paths) {
    std::string text = at_path(meta, path);
    if (!text.empty()) return text;
  }
  return "";
}

}  // namespace

std::string meta_field(const json& meta, const char* key) { return at_path(meta, {key}); }
std::string meta_seller_nip(const json& meta) { return first_of(meta, {{"sellerNip"}, {"nip"}, {"seller", "nip"}}); }
std::string meta_seller_name(const json& meta) { return first_of(meta, {{"sellerName"}, {"seller", "name"}}); }
std::string meta_buyer_nip(const json& meta) {
  return first_of(meta, {{"buyerNip"}, {"buyerTIN"}, {"customerNip"}, {"buyer", "identifier", "value"}});
}
std::string meta_buyer_name(const json& meta) { return first_of(meta, {{"buyerName"}, {"buyer"}, {"customerName"}}); }
std::string meta_value(const json& meta) { return first_of(meta, {{"amount"}, {"grossAmount"}}); }

}  // namespace db
