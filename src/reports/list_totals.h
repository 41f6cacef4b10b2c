// The total rows that end the lists and prints: gross sums by currency, so that amounts in
// different currencies are never added together.
#pragma once
#include <string>
#include <vector>

#include "core/decimal.h"
#include "reports/filtered_list.h"

namespace reports {

struct CurrencyTotal {
  std::string currency;  // "PLN" for rows without a currency
  core::Decimal amount;
  size_t count = 0;
};

// One total per currency of the rows, PLN first, the others in the order they first appear.
std::vector<CurrencyTotal> gross_totals(const std::vector<FilteredRow>& rows);

// "Razem" for a list in one currency; "Razem PLN", "Razem EUR" when there are several.
std::string total_label(const CurrencyTotal& total, size_t currencies);

// The row's gross amount as the exact decimal it was read as.
core::Decimal gross_decimal(const FilteredRow& row);

}  // namespace reports
