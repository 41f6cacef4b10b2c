#include "issue/vat_choice.h"

#include <cmath>
#include <map>

#include "core/text.h"

namespace issue {
namespace {

std::string type_key(std::string_view text) {
  std::string out;
  for (char c : core::trim(text)) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '_' || c == '-') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (!out.empty() && out.back() == '%') out.pop_back();
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

const std::map<std::string, std::string>& TYPES() {
  static const std::map<std::string, std::string> types = {
      {"zw", "zw"},       {"oo", "oo"},       {"np", "np"},         {"np i", "np I"},
      {"np ii", "np II"}, {"0 kr", "0 KR"},   {"0 wdt", "0 WDT"},   {"0 ex", "0 EX"}};
  return types;
}

constexpr int RATES[] = {23, 22, 8, 7, 5, 4, 3, 0};

}  // namespace

std::optional<VatChoice> recognise_vat(std::string_view posted) {
  const std::string key = type_key(posted);
  if (const auto type = TYPES().find(key); type != TYPES().end()) return VatChoice{type->second, 0};
  const auto number = core::parse_decimal_number(key);
  if (!number) return std::nullopt;
  for (int rate : RATES)
    if (*number == rate) return VatChoice{std::nullopt, static_cast<double>(rate)};
  return std::nullopt;
}

std::string vat_form_value(const std::optional<std::string>& vat_type, std::optional<double> vat_rate) {
  if (vat_type && !core::trim(*vat_type).empty()) {
    const std::string key = type_key(*vat_type);
    const auto type = TYPES().find(key);
    return type != TYPES().end() ? type->second : core::trim(*vat_type);
  }
  if (!vat_rate || !std::isfinite(*vat_rate)) return "23";
  return std::to_string(static_cast<long long>(*vat_rate));
}

}  // namespace issue
