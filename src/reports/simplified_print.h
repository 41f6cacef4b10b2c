// The simplified print of a filtered list as an XLSX workbook and as an A4 PDF.
#pragma once
#include <string>

#include "reports/filtered_list.h"

namespace reports {

struct SimplifiedPrint {
  const FilterSet* set;
  const std::vector<FilteredRow>* rows;
  std::string summary;  // the filter summary; "Brak" is printed when empty
  std::string now;      // the request's local time as YYYY-MM-DD HH:MM
};

std::string simplified_print_xlsx(const SimplifiedPrint& print);
std::string simplified_print_pdf(const SimplifiedPrint& print);

// "YYYY-MM-DD HH:MM" of the local time now.
std::string local_now_text();

}  // namespace reports
