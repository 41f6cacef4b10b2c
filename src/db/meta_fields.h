// Reads of a KSeF metadata object whichever shape it came in: the flat keys (sellerNip,
// sellerName, buyerNip, amount, …) win when set; KSeF v2 nests the parties (seller {nip, name},
// buyer {identifier {type, value}, name}) and names the value grossAmount, so those fill in.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace db {

// Each returns "" when neither shape carries the value; strings come as they are, numbers and
// booleans as JSON writes them, a map by its "name".
std::string meta_field(const nlohmann::json& meta, const char* key);  // one top-level key
std::string meta_seller_nip(const nlohmann::json& meta);   // sellerNip, nip, seller.nip
std::string meta_seller_name(const nlohmann::json& meta);  // sellerName, seller.name
std::string meta_buyer_nip(const nlohmann::json& meta);    // buyerNip, buyerTIN, customerNip, buyer.identifier.value
std::string meta_buyer_name(const nlohmann::json& meta);   // buyerName, buyer (text or .name), customerName
std::string meta_value(const nlohmann::json& meta);        // amount, grossAmount

}  // namespace db
