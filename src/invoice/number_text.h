// Amounts as invoices store them: text that may use "," as the decimal separator.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/decimal.h"

namespace invoice {

// The value when the text, trimmed and with every "," read as ".", is a finite decimal number.
std::optional<double> parse_number(std::string_view text);
bool is_number(std::string_view text);
// The text trimmed and with "," replaced by "."; digits are kept as stored.
std::string normalised_number(std::string_view text);
// The number of the text (as parse_number reads it) as an exact decimal; nothing when it is no
// number or needs more digits than the decimal type holds.
std::optional<core::Decimal> parse_decimal(std::string_view text);
// `sum` plus the amount of the text when it is a number; the sum unchanged for any other text
// and for an amount that would take the sum out of the decimal type's range.
core::Decimal plus_amount(const core::Decimal& sum, std::string_view text);
// The exact value in its shortest form with at least one decimal ("100.0", "23.5", "1667.61").
std::string shortest_decimal_text(const core::Decimal& value);

// Exactly `places` decimals, to the nearest.
std::string fixed_text(double value, int places = 2);

}  // namespace invoice
