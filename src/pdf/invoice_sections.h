// The sections of the invoice visualisation, each appending its blocks when the invoice
// carries its data; invoice_pdf.cpp calls them in the document's order.
#pragma once
#include <libxml/tree.h>

#include <string>
#include <string_view>

#include "invoice/parsed_invoice.h"
#include "pdf/invoice_look.h"

namespace pdf::invoice_sections {

using invoice_look::Blocks;

// What every section may need besides the record.
struct InvoiceContext {
  const invoice::ParsedInvoice& inv;
  std::string ksef_number;  // as given; "blank" means empty after trimming
  std::string currency;     // kod_waluty trimmed, or "PLN"
  std::string_view xml_raw;
  std::string qr_base_url;
  bool has_ksef_number() const;
};

// The date piece of a KSeF number (eight digits, month 01-12, day 01-31) as YYYY-MM-DD, or "".
std::string ksef_send_date(std::string_view ksef_number);
// The lines of a party (seller, buyer or third party) as markup, "-" when it has none.
std::string build_podmiot_block(const invoice::PartyRecord& party);
// The cells of one line item as markup, in column order: the invoice's own unit price (P_9A,
// else P_9B) and rate as stated, and blanks for amounts it neither states nor implies.
std::vector<std::string> line_item_cells(const invoice::LineRecord& line);
// The annotation rows (label, description) of the additional information.
invoice::TextPairs adnotacje_rows(const invoice::ParsedInvoice& inv);
// (path, value) of every non-empty attribute and trimmed text, depth first from the element.
invoice::TextPairs flatten_xml(const xmlNode* element, const std::string& prefix = "");

void add_title(const InvoiceContext& c, Blocks& out);
void add_header_table(const InvoiceContext& c, Blocks& out);
void add_delivery_notes(const InvoiceContext& c, Blocks& out);
void add_correction(const InvoiceContext& c, Blocks& out);
void add_parties(const InvoiceContext& c, Blocks& out);
void add_third_parties(const InvoiceContext& c, Blocks& out);
void add_line_items(const InvoiceContext& c, Blocks& out);
void add_vat_breakdown(const InvoiceContext& c, Blocks& out);
void add_summary(const InvoiceContext& c, Blocks& out);
void add_settlement(const InvoiceContext& c, Blocks& out);
void add_additional_information(const InvoiceContext& c, Blocks& out);
void add_transaction_conditions(const InvoiceContext& c, Blocks& out);
void add_order(const InvoiceContext& c, Blocks& out);
void add_advance_invoices(const InvoiceContext& c, Blocks& out);
void add_partial_advances(const InvoiceContext& c, Blocks& out);
void add_attachment(const InvoiceContext& c, Blocks& out);
void add_additional_description(const InvoiceContext& c, Blocks& out);
void add_registers(const InvoiceContext& c, Blocks& out);
void add_footer_texts(const InvoiceContext& c, Blocks& out);
void add_technical_line(const InvoiceContext& c, Blocks& out);
void add_other_xml_data(const InvoiceContext& c, Blocks& out);
void add_technical_annex(const InvoiceContext& c, Blocks& out);
void add_ksef_qr_block(const InvoiceContext& c, Blocks& out);
void add_generator_footer(const InvoiceContext& c, Blocks& out);

}  // namespace pdf::invoice_sections
