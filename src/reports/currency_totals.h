// Totals kept per currency, so that amounts in different currencies are never added together:
// PLN first, the other currencies in the order they first appear.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

namespace reports {

// "PLN" for an invoice that names no currency.
inline std::string currency_or_pln(const std::string& currency) { return currency.empty() ? "PLN" : currency; }

// The total of `currency` in `totals` (a vector of records with a `currency` member), added
// with its other members zero when there is none yet.
template <class Total>
Total& total_of(std::vector<Total>& totals, const std::string& currency) {
  auto it = std::find_if(totals.begin(), totals.end(), [&](const Total& t) { return t.currency == currency; });
  if (it == totals.end()) {
    Total added{};
    added.currency = currency;
    it = totals.insert(currency == "PLN" ? totals.begin() : totals.end(), std::move(added));
  }
  return *it;
}

}  // namespace reports
