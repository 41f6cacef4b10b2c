// The invoice-number formats the user chooses from on the KSeF settings page. "FV" in a pattern
// stands for the prefix of the invoice's type.
#pragma once
#include <array>
#include <string_view>

namespace core {

struct InvoiceNumberFormat {
  std::string_view key;
  std::string_view pattern;
  std::string_view example;
};

inline constexpr std::string_view DEFAULT_INVOICE_NUMBER_FORMAT = "FV_YYYY_NR";

// FV_YYYY_NR (yearly), YYYY_MM_NR and FV_YYYY_MM_NR (monthly), in the order the page lists them.
inline constexpr std::array<InvoiceNumberFormat, 3> INVOICE_NUMBER_FORMATS = {{
    {"FV_YYYY_NR", "FV/{YYYY}/{NR}", "FV/2026/0001"},
    {"YYYY_MM_NR", "FV-{YYYY}.{MM}/{NR}", "FV-2026.04/0001"},
    {"FV_YYYY_MM_NR", "FV/{YYYY}/{MM}/{NR}", "FV/2026/04/0001"},
}};

constexpr bool is_invoice_number_format(std::string_view key) {
  for (const auto& format : INVOICE_NUMBER_FORMATS)
    if (format.key == key) return true;
  return false;
}

}  // namespace core
