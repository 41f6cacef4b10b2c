/*
 * Turns invoice XML into a finished response: the XML is parsed, the sections append their blocks
 * in a fixed order, and the block list is rendered to PDF bytes. A failed parse ends in a 400 and
 * an exception during building or rendering in a 500, both with an escaped HTML body. The context
 * passed to the sections refers to the caller's invoice and XML text without copying them, so both
 * must stay alive until rendering returns.
 */
#include "pdf/invoice_pdf.h"

#include <cstdlib>
#include <exception>

#include "pdf/invoice_sections.h"
#include "pdf/ksef_link.h"
#include "pdf/layout.h"

namespace pdf {
namespace {

using namespace invoice_sections;

constexpr std::string_view ERROR_CONTENT_TYPE = "text/html; charset=utf-8";

// Error texts are served as HTML and carry parser messages that quote the document.
std::string html_escape(std::string_view text) {
  std::string out;
  // A single pass over the input, so the ampersands of inserted entities are not escaped again:
  // "<a>" becomes "&lt;a&gt;".
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += ch;
    }
  }
  return out;
}

// The KSeF number comes from the request path: only characters safe in a header value and a
// file name go into Content-Disposition.
std::string file_name_part(std::string_view ksef_number) {
  std::string out;
  // Works on bytes, so a two-byte UTF-8 letter becomes two underscores. An empty number gives an
  // empty part.
  for (unsigned char ch : ksef_number) {
    bool safe = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '-' ||
                ch == '_' || ch == '.';
    out += safe ? static_cast<char>(ch) : '_';
  }
  return out;
}

PdfResponse error_response(int status, std::string_view prefix, std::string_view message) {
  PdfResponse r;
  r.status = status;
  r.content_type = ERROR_CONTENT_TYPE;
  r.body = html_escape(std::string(prefix) + std::string(message));
  return r;
}

// The order of these calls is the order of the printed document.
Blocks document_blocks(const InvoiceContext& c, bool include_technical) {
  Blocks out;
  add_title(c, out);
  add_header_table(c, out);
  add_delivery_notes(c, out);
  add_correction(c, out);
  add_parties(c, out);
  add_third_parties(c, out);
  add_line_items(c, out);
  add_vat_breakdown(c, out);
  add_summary(c, out);
  add_settlement(c, out);
  add_additional_information(c, out);
  add_transaction_conditions(c, out);
  add_order(c, out);
  add_advance_invoices(c, out);
  add_partial_advances(c, out);
  add_attachment(c, out);
  add_additional_description(c, out);
  add_registers(c, out);
  add_footer_texts(c, out);
  add_technical_line(c, out);
  add_other_xml_data(c, out);
  if (include_technical) add_technical_annex(c, out);
  // A draft with a blank number gets no QR block, but the footer still follows and shows "-" for
  // the number.
  if (c.has_ksef_number()) add_ksef_qr_block(c, out);
  add_generator_footer(c, out);
  return out;
}

}  // namespace

std::string ksef_qr_base_url() {
  const char* value = std::getenv("KSEF_QR_BASE_URL");
  // A variable set to an empty string counts as unset and falls through to the API address.
  if (value && *value) return value;
  const char* api = std::getenv("KSEF_API_URL");
  return qr_base_url_for_api(api ? api : "");
}

std::string create_pdf_from_invoice_data(const invoice::ParsedInvoice& invoice_data, std::string_view ksef_number,
                                         bool include_technical, std::string_view xml_raw) {
  std::string currency = invoice_look::trim(invoice_data.kod_waluty);
  // Initialised by position, so these values must follow the field order of InvoiceContext.
  InvoiceContext c{invoice_data, std::string(ksef_number), currency.empty() ? "PLN" : currency, xml_raw,
                   ksef_qr_base_url()};
  return render_document(document_blocks(c, include_technical));
}

PdfResponse xml_to_pdf_response(std::string_view xml_data, std::string_view ksef_number, bool include_technical) {
  invoice::InvoiceParseResult parsed = invoice::parse_xml_invoice(xml_data);
  // The parser signals bad XML by an empty invoice with an error text, so this check must precede
  // the dereference below.
  if (!parsed.invoice) return error_response(400, "Błąd parsowania faktury: ", parsed.error);
  try {
    PdfResponse r;
    r.body = create_pdf_from_invoice_data(*parsed.invoice, ksef_number, include_technical, xml_data);
    r.content_type = "application/pdf";
    r.headers.emplace_back("Content-Disposition",
                           "inline; filename=wizualizacja_faktury_" + file_name_part(ksef_number) + ".pdf");
    return r;
  } catch (const std::exception& e) {
    // The half-filled success response is dropped here, so no PDF header reaches an error answer.
    return error_response(500, "Błąd generowania PDF: ", e.what());
  }
}

}  // namespace pdf
