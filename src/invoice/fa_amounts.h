// The amounts of an invoice's Fa element that the lists print, texts as stored: read once, and
// kept beside the stored document for the reports.
#pragma once
#include <libxml/tree.h>

#include <string>
#include <vector>

namespace invoice {

struct FaAmounts {
  // The P_13_… (net) and P_14_… (VAT) children of Fa in the FA(3) namespace, in document
  // order. The amounts converted to PLN (names ending in "W") are left out: adding them to
  // amounts in the invoice's currency would give a sum of two currencies.
  std::vector<std::string> net, vat;
  std::string gross;  // Fa/P_15; empty when absent
  std::string currency;  // Fa/KodWaluty as stored; empty when absent (PLN)
};

FaAmounts read_fa_amounts(const xmlNode* root);

}  // namespace invoice
