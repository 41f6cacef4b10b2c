// FA(3) invoices for the report tests, the browser test's seeding program and the benchmark:
// by default only the elements the reports read, in the schema's namespace; with
// full_document the rest a real invoice carries too (header, addresses, line quantities and
// prices, annotations, bank account), so parsing costs what a stored invoice costs.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace reporttest {

struct FixtureInvoice {
  std::string number = "FV/1/2025";                // P_2
  std::string issue_date = "2025-03-10";           // P_1
  std::optional<std::string> sale_date;            // P_6
  std::string due_date = "2025-03-24";
  std::string seller_name = "Dostawca A", seller_nip = "1111111111";
  std::string buyer_name = "Nabywca B", buyer_nip = "2222222222";
  std::vector<std::string> items = {"Towar"};
  // Children of Fa written as given (P_13_1, P_14_1, P_14_1W, …), in order.
  std::vector<std::pair<std::string, std::string>> amounts = {{"P_13_1", "100.00"}, {"P_14_1", "23.00"}};
  std::optional<std::string> gross = "123.00";    // P_15
  bool full_document = false;
};

std::string fa3_xml(const FixtureInvoice& invoice);

// Stores one invoice (XML, tab, payment mark) and, when a date is given, its metadata row.
void store_invoice(const std::string& ksef_number, const std::string& tab, const std::string& xml,
                   const std::optional<std::string>& storage_date = std::nullopt, int payment_status = 0);

}  // namespace reporttest
