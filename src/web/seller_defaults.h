// The seller's default data (the seller-defaults record of the configuration store) as the
// seller settings page keeps it and the issue form reads it to fill its seller section.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace web {

// The record's twelve keys, in the order of the form: nip, name, address_line1, address_line2,
// address_country, email, phone, bank_account, issue_place, regon, krs, bdo.
const std::vector<std::string>& seller_default_keys();

// The stored record with every key present as text (empty when not stored), or an empty object
// when there is none (never saved, or cleared).
nlohmann::json get_seller_defaults_record();

// The answer of the issue form's seller look-up for a record: name, nip, address (address_line1),
// regon, bdo, krs, email, phone, bank_account, issue_place, address2 (address_line2) and country
// (address_country), each empty text when not stored.
nlohmann::json seller_info(const nlohmann::json& record);

}  // namespace web
