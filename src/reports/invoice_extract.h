// The values of one stored invoice that the filtered lists show and filter on, made from its
// report extract.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "invoice/report_extract.h"

namespace reports {

struct InvoiceExtract {
  std::string invoice_number;  // texts as stored, empty when absent
  std::string issue_date;
  std::string due_date;
  std::string seller_name, seller_nip;
  std::string buyer_name, buyer_nip;
  std::vector<std::string> item_names;  // trimmed, non-empty, HTML-escaped
  std::string item_names_text;          // item_names joined by " | "
  std::string value_summary;            // "Netto: … | VAT: … | Brutto: …"
  double gross_amount = 0;
  std::string currency;  // the invoice's currency code as stored; empty for PLN
};

InvoiceExtract list_extract(const invoice::ListExtract& extract);
// Its item_names_text alone.
std::string item_names_text(const invoice::ListExtract& extract);

// The same read from the XML itself. Text that does not parse (or a document element without
// children) gives empty texts, no names, gross 0 and the summary of zeros.
InvoiceExtract extract_filtered_invoice_data(std::string_view xml_data);

// The amount of an invoice text: trimmed, "," read as "."; 0 when it is no number.
double amount_or_zero(std::string_view text);

}  // namespace reports
