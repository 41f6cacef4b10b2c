// The PDF visualisation of one FA(3) invoice: the document built from a ParsedInvoice, and
// the answer the invoice PDF endpoints send (kept free of the HTTP library; the route copies it).
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "invoice/parsed_invoice.h"

namespace pdf {

struct PdfResponse {
  int status = 200;
  std::string content_type;  // "application/pdf", or "text/html; charset=utf-8" for an error text
  std::string body;          // the PDF bytes, or the error text (HTML-escaped)
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Disposition on success
};

// Reads the XML and answers 200 with the PDF shown inline, 400 when the XML does not parse,
// 500 when the document cannot be built. The KSeF number may be empty (a draft preview).
PdfResponse xml_to_pdf_response(std::string_view xml_data, std::string_view ksef_number,
                                bool include_technical = false);

// The PDF bytes of the invoice. `xml_raw` is the document text exactly as received: the hash
// of the KSeF verification link is taken over it. Throws PdfError (or what the engine throws).
std::string create_pdf_from_invoice_data(const invoice::ParsedInvoice& invoice_data, std::string_view ksef_number,
                                         bool include_technical = false, std::string_view xml_raw = {});

// Host of the KSeF invoice verification service: KSEF_QR_BASE_URL, else the one of the KSeF
// environment that KSEF_API_URL names (production when it names none).
std::string ksef_qr_base_url();

}  // namespace pdf
