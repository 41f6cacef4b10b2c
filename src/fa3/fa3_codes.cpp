/*
 * Turns loosely written VAT rates, GTU codes, procedures and payment methods into the exact codes
 * of the schema. Each lookup first brings the text into one spelling and then compares it with a
 * fixed list, so list entries have to be written in that spelling. A VAT text is tried as a number
 * before it is tried as a named type, and both ways end in a VatCode that ties the row to its
 * summary. VAT lookups throw with the row's label, while the other lookups return nullopt and
 * leave the message to the caller.
 */
#include "fa3/fa3_codes.h"

#include <array>
#include <map>

#include "fa3/fa3_error.h"
#include "fa3/fa3_format.h"
#include "fa3/fa3_text.h"

namespace fa3 {

namespace {

// Pairs a whole-percent rate with its summary; a current and an older rate can share one, as 23
// and 22 do.
struct RatedSummary {
  int rate;
  const char* summary;
};
constexpr std::array<RatedSummary, 7> RATES = {{
    {23, "1"}, {22, "1"}, {8, "2"}, {7, "2"}, {5, "3"}, {4, "4"}, {3, "4"},
}};

// Lower-cased, "_" and "-" read as spaces, runs of spaces as one, a trailing "%" dropped.
std::string type_key(std::string_view text) {
  std::string out;
  for (char c : lower_ascii(trim(text))) {
    if (c == '_' || c == '-') c = ' ';
    // Skips spaces at the start and repeated ones, so "NP__II" becomes "np ii", the same key as
    // "np II".
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // Spaces are trimmed once more after this, because "23 %" leaves "23 " when the sign is gone.
  if (!out.empty() && out.back() == '%') out.pop_back();
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Keys must be written as type_key returns them, or they can never be found. It keeps a single
// inner space, which is why "0 wdt" and "0wdt" both appear. No entry carries a rate, and the
// margin entries have an empty p_12.
const std::map<std::string, VatCode>& UNRATED_TYPES() {
  static const std::map<std::string, VatCode> types = {
      {"0 kr", {"0 KR", "6_1", std::nullopt}},        {"0kr", {"0 KR", "6_1", std::nullopt}},
      {"0 wdt", {"0 WDT", "6_2", std::nullopt}},      {"0wdt", {"0 WDT", "6_2", std::nullopt}},
      {"wdt", {"0 WDT", "6_2", std::nullopt}},        {"0 ex", {"0 EX", "6_3", std::nullopt}},
      {"0ex", {"0 EX", "6_3", std::nullopt}},         {"0 eksport", {"0 EX", "6_3", std::nullopt}},
      {"eksport", {"0 EX", "6_3", std::nullopt}},     {"export", {"0 EX", "6_3", std::nullopt}},
      {"zw", {"zw", "7", std::nullopt}},              {"np", {"np I", "8", std::nullopt}},
      {"np i", {"np I", "8", std::nullopt}},          {"npi", {"np I", "8", std::nullopt}},
      {"np ii", {"np II", "9", std::nullopt}},        {"npii", {"np II", "9", std::nullopt}},
      {"art100", {"np II", "9", std::nullopt}},       {"uslugi art 100", {"np II", "9", std::nullopt}},
      {"oo", {"oo", "10", std::nullopt}},             {"odwrotne obciazenie", {"oo", "10", std::nullopt}},
      {"marza", {"", "11", std::nullopt}},            {"margin", {"", "11", std::nullopt}},
  };
  return types;
}

VatCode code_of_rate(const core::Decimal& rate, std::string_view shown, std::string_view row_label) {
  // A bare zero does not say which kind of zero rate is meant, so it becomes the domestic "0 KR";
  // the 0 WDT and 0 EX summaries are reached through their names.
  if (rate.is_zero()) return {"0 KR", "6_1", std::nullopt};
  for (const auto& entry : RATES) {
    // Only an exact match counts: 8 gives summary "2", while 8.5 and -8 match nothing and end in
    // the error below.
    if (rate == core::Decimal::parse(std::to_string(entry.rate)).value())
      return {std::to_string(entry.rate), entry.summary, rate};
  }
  throw Fa3Error(std::string(row_label) + ": stawka VAT " + std::string(shown) +
                 "% nie występuje w schemacie FA(3) (dozwolone: 23, 22, 8, 7, 5, 4, 3, 0, zw, oo, np I, np II)");
}

VatCode code_of_type(const std::string& type, std::string_view row_label) {
  const std::string key = type_key(type);
  // Numbers go first, so "0%" is handled as the rate 0 and needs no entry in the map. Passing the
  // key as the shown text keeps the message from printing the percent sign twice.
  if (auto rate = core::Decimal::parse(key)) return code_of_rate(*rate, key, row_label);
  const auto& types = UNRATED_TYPES();
  if (auto found = types.find(key); found != types.end()) return found->second;
  throw Fa3Error(std::string(row_label) + ": nieznany rodzaj stawki VAT: " + type);
}

}  // namespace

VatCode vat_code_of(const nlohmann::json& item, std::string_view row_label) {
  const nlohmann::json empty;
  // The presence test is needed because reading a missing key from a const JSON object is
  // undefined; the null value stands for an absent type.
  const nlohmann::json& type = item.contains("vat_type") ? item["vat_type"] : empty;
  if (is_given(type)) return code_of_type(trim(text_of(type)), row_label);
  // An absent vat_rate means 23, but one that is present and null is an error, so a caller must
  // leave the key out to get the default.
  if (!item.contains("vat_rate")) return {"23", "1", core::Decimal::parse("23")};
  const nlohmann::json& rate = item["vat_rate"];
  if (rate.is_null()) throw Fa3Error(std::string(row_label) + ": brak stawki VAT");
  const auto decimal = decimal_of(rate);
  if (!decimal) throw Fa3Error(std::string(row_label) + ": nieprawidłowa stawka VAT: " + text_of(rate));
  return code_of_rate(*decimal, text_of(rate), row_label);
}

VatCode vat_code_of_text(const std::string& rate_or_type, std::string_view row_label) {
  return code_of_type(rate_or_type, row_label);
}

std::optional<std::string> normalize_gtu(std::string_view text) {
  std::string key = upper_ascii(trim(text));
  if (key.rfind("GTU", 0) == 0) {
    key.erase(0, 3);
    // Removes one separator at most: "gtu_5" leaves "5" and gives GTU_05, while "GTU__5" leaves
    // "_5" and is refused.
    if (!key.empty() && (key[0] == '_' || key[0] == ' ' || key[0] == '-')) key.erase(0, 1);
  }
  // Together with the digit test below, this keeps std::stoi from throwing on text that is not a
  // number or is too large. It also refuses "005".
  if (key.empty() || key.size() > 2) return std::nullopt;
  for (char c : key)
    if (c < '0' || c > '9') return std::nullopt;
  const int number = std::stoi(key);
  if (number < 1 || number > 13) return std::nullopt;
  return std::string("GTU_") + (number < 10 ? "0" : "") + std::to_string(number);
}

std::optional<std::string> normalize_procedure(std::string_view text, bool order_row) {
  std::string key;
  for (char c : upper_ascii(trim(text))) key += (c == ' ' || c == '-') ? '_' : c;
  static constexpr std::array<const char*, 8> CODES = {"WSTO_EE", "IED",   "TT_D",          "I_42",
                                                      "I_63",    "B_SPV", "B_SPV_DOSTAWA", "B_MPV_PROWIZJA"};
  for (const char* code : CODES) {
    // The whole key must match, so B_SPV is not mistaken for the start of B_SPV_DOSTAWA.
    if (key != code) continue;
    if (order_row && (key == "I_42" || key == "I_63")) return std::nullopt;
    return key;
  }
  return std::nullopt;
}

std::optional<std::string> payment_form_code(const nlohmann::json& method) {
  const std::string text = trim(text_of(method));
  // A code that is already in its final form is returned as it is; "8" or "10" falls through to
  // the names and ends as nullopt.
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '7') return text;
  static const std::map<std::string, std::string> CODES = {
      {"gotowka", "1"}, {"gotówka", "1"}, {"cash", "1"},  {"karta", "2"},    {"card", "2"},
      {"bon", "3"},     {"czek", "4"},    {"check", "4"}, {"kredyt", "5"},   {"credit", "5"},
      {"przelew", "6"}, {"transfer", "6"}, {"mobilna", "7"}, {"mobile", "7"},
  };
  if (auto found = CODES.find(lower_ascii(text)); found != CODES.end()) return found->second;
  return std::nullopt;
}

}  // namespace fa3
