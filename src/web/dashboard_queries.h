// Reads of the downloaded-invoice table that only the dashboard makes: its counters and the
// documents added last.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace web {

// Rows of faktury downloaded through the tab ("1".."4"), from the counts the store keeps.
int64_t count_faktury_of_tab(const std::string& tab);

struct StoredInvoice {
  std::string ksef_number;
  std::string typ;
};
// The faktury rows added last, newest first (the page lists their numbers and tabs only, so the
// documents are not read).
std::vector<StoredInvoice> get_last_faktury(int limit);

}  // namespace web
