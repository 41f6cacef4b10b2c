// What the filtered lists and the statements read of one invoice. It is read once, when the
// document is stored, and kept beside it, so that a report reads these values instead of
// parsing every stored document on every request. Raise REPORT_EXTRACT_VERSION whenever what
// is read here changes: stored extracts of another version are read again from their XML.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "invoice/fa_amounts.h"

namespace invoice {

inline constexpr int REPORT_EXTRACT_VERSION = 3;

// Read along the FA(3) paths (filtered lists); texts as stored, empty when absent or when the
// document does not parse.
struct ListFields {
  std::string invoice_number;                 // Fa/P_2
  std::string issue_date;                     // Fa/P_1
  std::string due_date;                       // Fa/Platnosc/TerminPlatnosci/Termin
  std::string seller_name, seller_nip;        // Podmiot1/DaneIdentyfikacyjne/Nazwa, /NIP
  std::string buyer_name, buyer_nip;          // Podmiot2/DaneIdentyfikacyjne/…
  std::vector<std::string> item_names;        // Fa/FaWiersz/P_7, trimmed, non-empty (not escaped)
};

// Read by local names anywhere in the document (statements).
struct StatementFields {
  bool parsed = false;                        // the text is well-formed XML
  std::string first_p1, first_p2, first_p6;   // first texts, trimmed
  std::string first_nazwa, first_nip;         // first Nazwa / NIP anywhere
  std::string podmiot1_nazwa, podmiot1_nip;   // first non-empty inside the first Podmiot1
  std::string podmiot2_nazwa, podmiot2_nip;   // … inside the first Podmiot2
  std::vector<std::string> p7_texts;          // every P_7, trimmed, non-empty
  core::Decimal document_net, document_vat;  // document sums of P_13 and P_14
  core::Decimal first_p15;                    // the number of the first P_15
};

// What one kind of report keeps of each invoice of a tab: its own fields and the amounts, which
// both read (half the size of the whole extract, for tabs of many thousand invoices).
struct ListExtract : ListFields {
  FaAmounts amounts;
};
struct StatementExtract : StatementFields {
  FaAmounts amounts;
};

struct ReportExtract : ListExtract, StatementFields {};

// The statements' part, the rest let go.
StatementExtract statement_part(ReportExtract&& extract);

ReportExtract read_report_extract(std::string_view xml);

}  // namespace invoice
