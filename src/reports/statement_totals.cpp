/*
 * Sums a section's net, VAT and gross amounts separately per currency; a section without invoices
 * gives no totals at all, not a zero one.
 */
#include "reports/statement_document.h"

#include "reports/currency_totals.h"

namespace reports {

std::vector<SectionTotal> section_totals(const StatementSection& section) {
  std::vector<SectionTotal> totals;
  for (const StatementInvoice& inv : section.invoices) {
    SectionTotal& total = total_of(totals, currency_or_pln(inv.currency));
    total.netto = total.netto + inv.netto;
    total.vat = total.vat + inv.vat;
    total.brutto = total.brutto + inv.brutto;
  }
  return totals;
}

}  // namespace reports
