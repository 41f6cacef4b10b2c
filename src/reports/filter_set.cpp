/*
 * Holds the constant data that tells the purchase list from the sales list, and the labels of the
 * tab codes. The filtering code takes its tab, query parameter and row keys from the set it is
 * given, and branches only on the counterparty side.
 */
#include "reports/filter_set.h"

namespace reports {

const FilterSet& purchase_filter_set() {
  // The values are matched to FilterSet's fields by position, and nearly all are strings, so two
  // swapped lines would still compile. The object is built on the first call and shared by later
  // ones, so the returned reference stays valid while the program runs.
  static const FilterSet SET{"2",
                             Counterparty::seller,
                             "/filtr-faktur",
                             "supplier_nips",
                             "available_suppliers",
                             "supplier_name",
                             "supplier_nip",
                             "buyer_name",
                             "buyer_nip",
                             "Dostawcy NIP: ",
                             "filtered_invoices.html",
                             "filtered_invoices_simplified.html",
                             "Wydruk uproszczony - wynik filtrowania faktur",
                             "Dostawca + NIP",
                             "wydruk_uproszczony_faktur"};
  return SET;
}

const FilterSet& sales_filter_set() {
  // Here the invoice's buyer is the counterparty: row_json puts buyer_name under "recipient_name",
  // where the purchase set has "buyer_name".
  static const FilterSet SET{"1",
                             Counterparty::buyer,
                             "/filtr-faktur-sprzedazowe",
                             "recipient_nips",
                             "available_recipients",
                             "seller_name",
                             "seller_nip",
                             "recipient_name",
                             "recipient_nip",
                             "Odbiorcy NIP: ",
                             "filtered_invoices_sales.html",
                             "filtered_invoices_simplified_sales.html",
                             "Wydruk uproszczony - wynik filtrowania faktur sprzedażowych",
                             "Odbiorca + NIP",
                             "wydruk_uproszczony_faktur_sprzedazowych"};
  return SET;
}

std::string tab_label(const std::string& typ) {
  if (typ == "1") return "Sprzedażowe";
  if (typ == "2") return "Zakupowe";
  if (typ == "3") return "Inne";
  if (typ == "4") return "Upoważnione";
  return typ;
}

}  // namespace reports
