// Drafts as the issue form saves them, for the draft store's tests.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "db_fixture.h"

namespace dbtest {

// The nine named fields of a draft with an invoice number.
inline nlohmann::json draft_fields(const std::string& number) {
  return {{"nip_seller", "1234567890"},         {"seller_name", "Sprzedawca Zażółć sp. z o.o."},
          {"seller_address_line1", "ul. Długa 1"}, {"invoice_type", "FA"},
          {"issue_date", "2026-04-15"},          {"due_date", "2026-04-29"},
          {"currency", "PLN"},                   {"buyer_nip", " 9876543210 "},
          {"buyer_name", "Nabywca S.A."},        {"invoice_number", number}};
}

inline nlohmann::json draft_item(const std::string& description, double quantity, double price, double vat_rate = 23) {
  return {{"description", description}, {"quantity", quantity}, {"unit_price_net", price},
          {"vat_rate", vat_rate},       {"unit", "szt"}};
}

class DraftTest : public StoreTest {
 protected:
  long long count(const std::string& table, const std::string& where = "1") {
    return std::stoll(raw("SELECT COUNT(*) FROM " + table + " WHERE " + where));
  }
};

}  // namespace dbtest
