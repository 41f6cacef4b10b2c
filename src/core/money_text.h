// Amounts as the pages and prints show them, the Polish way: groups of three digits split by a
// no-break space, a decimal comma and the currency after a no-break space ("1 234,56 zł").
// Always written from the exact decimal value, so no binary rounding reaches the user.
#pragma once
#include <string>
#include <string_view>

#include "core/decimal.h"

namespace core {

// U+00A0: the line never breaks inside an amount or between it and its currency.
inline constexpr const char* NO_BREAK_SPACE = "\xC2\xA0";

// "1 234,56": at least `min_places` decimals, more up to `max_places` when the value has them
// (rounded half to even beyond that); "-" only for a value that is not zero once rounded.
std::string polish_number(const Decimal& value, int min_places = 2, int max_places = 2);

// What follows an amount: "zł" for PLN (or no currency), otherwise the trimmed, upper-cased code.
std::string currency_suffix(std::string_view currency_code);

// "1 234,56 zł", "12,50 EUR".
std::string polish_money(const Decimal& value, std::string_view currency_code = "PLN", int min_places = 2,
                         int max_places = 2);

// The same for a stored double, through its shortest round-trip decimal text; a value beyond
// the decimal type's range is written with the standard library's digits instead.
std::string polish_money(double value, std::string_view currency_code = "PLN");

}  // namespace core
