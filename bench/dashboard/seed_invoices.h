// A database as a long-used workstation has it: metadata rows spread evenly over the four
// tabs and the last year, each with its downloaded FA XML, and a list of suppliers.
#pragma once
#include <string>

namespace dashboard_bench {

// The official sample invoice the seeded documents are varied from.
std::string sample_invoice_xml();

// Writes `per_tab` rows to each tab in one transaction through the column encryption, into the
// database of the configuration store already built. Sales numbers begin with `own_nip`.
void seed_invoices(int per_tab, const std::string& own_nip);

}  // namespace dashboard_bench
