#include "reports/list_totals.h"

#include "reports/currency_totals.h"

namespace reports {

core::Decimal gross_decimal(const FilteredRow& row) {
  return core::Decimal::from_double(row.gross_amount).value_or(core::Decimal{});
}

std::vector<CurrencyTotal> gross_totals(const std::vector<FilteredRow>& rows) {
  std::vector<CurrencyTotal> totals{{"PLN", {}, 0}};
  for (const FilteredRow& row : rows) {
    CurrencyTotal& total = total_of(totals, currency_or_pln(row.currency));
    total.amount = total.amount + gross_decimal(row);
    ++total.count;
  }
  // An empty list still ends with its (zero) total in PLN; PLN without rows goes when others have some.
  if (totals.size() > 1 && totals.front().count == 0) totals.erase(totals.begin());
  return totals;
}

std::string total_label(const CurrencyTotal& total, size_t currencies) {
  return currencies > 1 ? "Razem " + total.currency : "Razem";
}

}  // namespace reports
