// The two twin filtered lists, purchases and sales: what tells them apart is data, so that one
// implementation serves both.
#pragma once
#include <string>

namespace reports {

enum class Counterparty { seller, buyer };

struct FilterSet {
  std::string typ;               // the tab whose invoices are listed
  Counterparty counterparty;     // the party the list filters and prints first
  std::string base_path;         // "/filtr-faktur"
  std::string nips_param;        // query parameter and filter key of the counterparty NIPs
  std::string choices_key;       // page value holding the counterparty choices
  // Row keys of the seller name and NIP and of the buyer name and NIP.
  std::string seller_name_key, seller_nip_key, buyer_name_key, buyer_nip_key;
  std::string summary_label;     // "Dostawcy NIP: "
  std::string list_template, print_template;
  std::string print_title;
  std::string first_header;      // "Dostawca + NIP"
  std::string file_stem;         // "wydruk_uproszczony_faktur"
};

const FilterSet& purchase_filter_set();
const FilterSet& sales_filter_set();

// "1" "Sprzedażowe", "2" "Zakupowe", "3" "Inne", "4" "Upoważnione"; other codes as given.
std::string tab_label(const std::string& typ);

}  // namespace reports
