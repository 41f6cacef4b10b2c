// The rows of the filtered purchase and sales lists as HTML, written straight from the listed
// rows: an export-sized list holds tens of thousands of invoices. The text is the one
// filtered_list_page.html and filtered_print_page.html gave for their rows, byte for byte.
#pragma once
#include <string>
#include <vector>

#include "reports/filtered_list.h"

namespace web {

// The list page's rows.
std::string filtered_list_rows_html(const reports::FilterSet& set, const std::vector<reports::FilteredRow>& rows);
// The print page's rows.
std::string filtered_print_rows_html(const reports::FilterSet& set, const std::vector<reports::FilteredRow>& rows);

// A row's value summary ("Netto: 100.00 | VAT: 23.00 | Brutto: 123.00") as three lines of HTML
// with the amounts the Polish way; a part that is no amount is shown as it stands.
std::string value_lines(const std::string& summary, const std::string& currency);

}  // namespace web
