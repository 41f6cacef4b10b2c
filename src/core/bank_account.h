// Bank account numbers: a Polish account (NRB, 26 digits, optionally written after "PL") or a
// foreign IBAN, both checked by their IBAN check digits (ISO 13616, modulo 97).
#pragma once
#include <string>
#include <string_view>

namespace core {

// Empty text when the number is acceptable (an empty number included), otherwise the message
// the user sees. Spaces and dashes between the groups of digits are allowed.
std::string bank_account_problem(std::string_view text);

}  // namespace core
