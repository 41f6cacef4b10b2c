// The table of drafts whose documents must validate against the FA(3) schema, each with the
// summaries (P_13_x, P_14_x, P_14_xW) and the total P_15 its document must state. Each case
// has an invoice number of its own, so that KSeF would take every one of them.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "fa3_fixture.h"

namespace fa3_test {

struct DraftCase {
  std::string name;
  json draft;               // the whole draft record
  std::vector<json> items;  // its item records, line numbers from 1
  std::map<std::string, std::string> sums;  // every P_13_x / P_14_x element of the document, and P_15
  friend void PrintTo(const DraftCase& c, std::ostream* os) { *os << c.name; }
};

const std::vector<DraftCase>& draft_table();

}  // namespace fa3_test
