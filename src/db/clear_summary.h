// What a full clearing of the local data would delete, counted, so that the user confirms
// knowing it (the product catalogue and the invoice numbering are not cleared).
#pragma once
#include <cstdint>

namespace db {

struct ClearSummary {
  int64_t invoices = 0;            // faktury_meta: every invoice known from KSeF
  int64_t documents = 0;           // faktury: downloaded XML documents
  int64_t payment_marks = 0;       // faktury marked as paid
  int64_t drafts = 0;              // invoices_draft
  int64_t drafts_sent = 0;         // of them, accepted by KSeF (with a KSeF number)
  int64_t templates = 0;           // invoice_templates
  int64_t contractors = 0;         // contractors
  int64_t suppliers = 0;           // dostawcy and odbiorcy
};

ClearSummary count_cleared_rows();

}  // namespace db
