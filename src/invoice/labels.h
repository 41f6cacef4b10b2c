// Polish labels of the codes and element names that invoice prints show.
#pragma once
#include <string>
#include <string_view>

namespace invoice {

// Label of a third party's role code (Rola), or "" for an unknown code.
std::string_view role_label(std::string_view code);
// Label of a payment form code; an unknown code is given back unchanged.
std::string payment_form_label(std::string_view code);
// Label of a transport element (Transport and its parts), or its own name when not listed.
std::string transport_label(std::string_view element);
// Label of an element listed among the unread leaves, or "" when it has none.
std::string_view uncovered_label(std::string_view element);

// The VAT rate groups of the totals in print order: suffix of P_13_/P_14_ and its label.
struct VatRateGroup {
  std::string_view suffix;
  std::string_view label;
};
inline constexpr VatRateGroup VAT_RATE_GROUPS[] = {
    {"1", "23%"},
    {"2", "8%"},
    {"3", "5%"},
    {"4", "4%"},  // P_13_4/P_14_4: the 4 % flat rate for taxis
    {"5", "Opodatkowane"},
    {"6_1", "0% (standard)"},
    {"6_2", "0% (WDT)"},
    {"6_3", "0% (eksport)"},
    {"7", "Zwolnione (ZW)"},
    {"8", "Nie podlega (NP)"},
    {"9", "Art. 100"},
    {"10", "Odwrotne obciazenie"},
    {"11", "Marza"},
};

}  // namespace invoice
