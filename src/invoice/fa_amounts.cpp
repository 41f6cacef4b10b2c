/*
 * Sorts the children of the first Fa into net and VAT texts in one pass, then looks up the gross
 * amount and the currency by path.
 */
#include "invoice/fa_amounts.h"

#include "invoice/xml_document.h"

namespace invoice {

FaAmounts read_fa_amounts(const xmlNode* root) {
  FaAmounts out;
  for (const xmlNode* child : element_children(find_first(root, "Fa"))) {
    const std::string_view name = local_name(child);
    // The empty test must stay ahead of back(), which is undefined on an empty view.
    if (!in_fa3_namespace(child) || name.empty() || name.back() == 'W') continue;
    if (name.substr(0, 5) == "P_13_") out.net.push_back(own_text(child));
    else if (name.substr(0, 5) == "P_14_") out.vat.push_back(own_text(child));
  }
  out.gross = own_text(find_first(root, "Fa/P_15"));
  out.currency = own_text(find_first(root, "Fa/KodWaluty"));
  return out;
}

}  // namespace invoice
