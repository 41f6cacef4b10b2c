// Realistic stored invoices for the report benchmarks: a few hundred suppliers and customers,
// dates over two years, one to eight lines, amounts that add up, a third of them paid.
#pragma once
#include <string>

#include "report_invoices.h"

namespace reportbench {

inline constexpr int SUPPLIERS = 300;

// The NIP and name of supplier i (0 ≤ i < SUPPLIERS).
std::string supplier_nip(int i);
std::string supplier_name(int i);

struct GeneratedInvoice {
  std::string ksef_number;
  reporttest::FixtureInvoice invoice;  // full FA(3) document
  std::string storage_date;            // permanent storage date, a day after issue
  int payment_status = 0;
};

// Invoice n of the purchase tab ("2", from the suppliers to our company) or the sales tab.
GeneratedInvoice generated_invoice(int n, bool purchase);

}  // namespace reportbench
