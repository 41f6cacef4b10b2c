// The formatting helpers of the FA(3) builder and its checks: NIPs, lengths, dates, amounts,
// quantities, exchange rates, the Polish IBAN and the invoice kind. Amounts are decimals made
// from the value's shortest text and rounded half away from zero to whole grosze, as the VAT Act
// rounds them.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/decimal.h"

namespace fa3 {

// The text form with every character that is not a decimal digit removed.
std::string _clean_nip(const nlohmann::json& value);
// Exactly 10 digits after cleaning.
bool _is_valid_nip(const nlohmann::json& value);
// Ten digits that form a NIP the tax office could have given: the schema's form (no leading
// zero, not two zeros after the first digit) and the check digit (weights 6 5 7 2 3 4 5 6 7,
// modulo 11).
bool has_nip_checksum(std::string_view digits);

// Empty text for a blank value; else its first `max_length` characters (code points), untrimmed.
std::string _truncate(const nlohmann::json& value, size_t max_length);

// `today` for an empty value; the date part of an ISO date-time text; any other text unchanged.
std::string _format_date(const nlohmann::json& value, const std::string& today);

// An integer or floating point number, or text holding a decimal number (white space around it
// and "," as the decimal separator allowed); nullopt for anything else, null included.
std::optional<core::Decimal> decimal_of(const nlohmann::json& value);
// A JSON number (not text, not a boolean).
bool is_number(const nlohmann::json& value);

inline constexpr core::Rounding AMOUNT_ROUNDING = core::Rounding::half_up;  // away from zero
// A decimal rounded to whole grosze, half away from zero.
core::Decimal to_grosze(const core::Decimal& value);
// Null counts as 0; two decimals with a point (27 gives 27.00, 0.125 gives 0.13, -0.125 gives
// -0.13). Fails with "Nieprawidłowa kwota ({field}): {value}" for anything that is not a number.
std::string _format_amount(const nlohmann::json& value, std::string_view field);
std::string format_amount(const core::Decimal& value);
// A unit price (P_9A, P_9B): null counts as 0; at least two and at most eight decimals (the
// schema's form for unit prices), so that 6.459 stays 6.459. Fails like _format_amount.
std::string format_unit_price(const nlohmann::json& value, std::string_view field);
// Null gives "1"; a whole value its integer text; otherwise rounded to 4 places (half to even)
// without trailing zeros. Fails for a value that is not a number.
std::string _format_quantity(const nlohmann::json& value);
// An exchange rate ("," read as "."): a number above zero written with at most six decimals;
// nullopt when the text is no such number.
std::optional<std::string> format_exchange_rate(const nlohmann::json& value);

// White space, "-", en and em dashes and "." removed and upper-cased: "" for nothing left,
// "PL" and the digits for 26 digits, "PL" + 26 digits as it is; nullopt for anything else.
std::optional<std::string> _normalize_pl_iban(const nlohmann::json& value);

// FA, FV, VAT -> VAT; KOR, KOREKTA, KOR. -> KOR; ZAL, ZALICZKOWA, ZALICZKA, ZAL. -> ZAL; KOR_ZAL,
// KOR_ROZ, ROZ, UPR as they are; any other text upper-cased; empty input gives VAT.
std::string _normalize_invoice_type(const nlohmann::json& value);
bool is_correction_kind(std::string_view kind);

bool _is_nonempty(const nlohmann::json& value);
// The item's stan_przed is "1", "true", "yes", "on" or "t" (trimmed, any case).
bool _is_stan_przed(const nlohmann::json& item);

}  // namespace fa3
