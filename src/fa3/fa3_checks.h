// The checks a draft passes before its FA(3) document is built: required data, NIPs (form and
// check digit), lengths, registers, dates, code lists and rates the schema has a place for. Each
// stops at the first broken rule with its Polish message (Fa3Error).
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fa3 {

// Checks the draft record; on success its bank_account holds the normalised IBAN and its
// invoice_type the FA(3) kind.
void _validate_invoice_data(nlohmann::json& data);

// Checks the items against the normalised kind (corrections may carry negative quantities and
// net amounts).
void _validate_items_data(const std::vector<nlohmann::json>& items, const std::string& invoice_type);

}  // namespace fa3
