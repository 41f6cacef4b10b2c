#include "issue/vat_choice.h"

#include <cmath>

#include "core/text.h"
#include "fa3/fa3_codes.h"
#include "fa3/fa3_error.h"

namespace issue {
namespace {

// The builder's reading of a rate or type; nullopt where the document has no place for it, and
// for margin rows (a margin invoice is no row rate).
std::optional<fa3::VatCode> code_of(std::string_view text) {
  try {
    fa3::VatCode code = fa3::vat_code_of_text(core::trim(text), "");
    if (code.p_12.empty()) return std::nullopt;
    return code;
  } catch (const fa3::Fa3Error&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<VatChoice> recognise_vat(std::string_view posted) {
  const auto code = code_of(posted);
  if (!code) return std::nullopt;
  if (code->rate) return VatChoice{std::nullopt, code->rate->to_double()};
  // A bare 0 is the domestic 0 % rate, kept as the rate the user chose.
  if (core::parse_decimal_number(core::trim(posted))) return VatChoice{std::nullopt, 0};
  return VatChoice{code->p_12, 0};
}

std::string vat_form_value(const std::optional<std::string>& vat_type, std::optional<double> vat_rate) {
  if (vat_type && !core::trim(*vat_type).empty()) {
    const auto code = code_of(*vat_type);
    return code ? code->p_12 : core::trim(*vat_type);
  }
  if (!vat_rate || !std::isfinite(*vat_rate)) return "23";
  return std::to_string(static_cast<long long>(*vat_rate));
}

}  // namespace issue
