/*
 * Sums a section's net, VAT and gross amounts into one entry per currency, counting invoices
 * without a currency as PLN; a section without invoices gives no entries.
 */
#include <algorithm>

#include "reports/statement_document.h"

namespace reports {

std::vector<SectionTotal> section_totals(const StatementSection& section) {
  std::vector<SectionTotal> totals;
  for (const StatementInvoice& inv : section.invoices) {
    const std::string currency = inv.currency.empty() ? "PLN" : inv.currency;
    auto it = std::find_if(totals.begin(), totals.end(), [&](const SectionTotal& t) { return t.currency == currency; });
    // PLN goes to the front whenever it first turns up: EUR, PLN, USD come out as PLN, EUR, USD.
    // The iterator is taken from insert because the old one may be invalid after the vector grows.
    if (it == totals.end()) it = totals.insert(currency == "PLN" ? totals.begin() : totals.end(), {currency, {}, {}, {}});
    it->netto = it->netto + inv.netto;
    it->vat = it->vat + inv.vat;
    it->brutto = it->brutto + inv.brutto;
  }
  return totals;
}

}  // namespace reports
