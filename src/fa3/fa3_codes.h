// The FA(3) code lists the builder writes: the VAT rate of a row (P_12) with the summary it is
// added to, GTU and procedure codes, and the payment forms.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/decimal.h"

namespace fa3 {

// Where a row's net amount is summed: the suffix of P_13_x ("1" ... "4" carry VAT in P_14_x).
struct VatCode {
  std::string p_12;                 // the schema's rate text; empty for margin rows (no P_12)
  std::string summary;              // "1", "2", "3", "4", "6_1", "6_2", "6_3", "7", "8", "9", "10", "11"
  std::optional<core::Decimal> rate;  // percent, for the summaries that carry VAT
};

// The row's rate from its vat_type (the schema's texts "23" ... "3", "0 KR", "0 WDT", "0 EX",
// "zw", "oo", "np I", "np II", in any case, and the older forms "0", "0%", "wdt", "eksport",
// "export", "np", "art100", "uslugi_art_100", "odwrotne_obciazenie", "marza", "margin") or, when
// the type is empty, its vat_rate (23 when absent). Fails with a message naming the row when
// the schema has no place for the rate.
VatCode vat_code_of(const nlohmann::json& item, std::string_view row_label);
// The same for an order row, whose vat_rate holds either a rate or a type.
VatCode vat_code_of_text(const std::string& rate_or_type, std::string_view row_label);

// "5", "05", "gtu_5", "GTU 05" give GTU_05; nullopt outside GTU_01 ... GTU_13.
std::optional<std::string> normalize_gtu(std::string_view text);
// Upper-cased, spaces and "-" as "_"; nullopt outside the schema's list (for order rows the
// shorter list without I_42 and I_63).
std::optional<std::string> normalize_procedure(std::string_view text, bool order_row = false);

// FormaPlatnosci code "1" ... "7" of a payment method ("Przelew", "6", "cash"...); nullopt when
// the method has no code.
std::optional<std::string> payment_form_code(const nlohmann::json& method);

}  // namespace fa3
