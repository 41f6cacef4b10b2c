// Amounts as invoices store them: text that may use "," as the decimal separator.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace invoice {

// The value when the text, trimmed and with every "," read as ".", is a finite decimal number.
std::optional<double> parse_number(std::string_view text);
bool is_number(std::string_view text);
// The text trimmed and with "," replaced by "."; digits are kept as stored.
std::string normalised_number(std::string_view text);
// Exactly `places` decimals, to the nearest.
std::string fixed_text(double value, int places = 2);

}  // namespace invoice
