/*
 * Makes the list values of an invoice from its report extract: names escaped and joined, amounts
 * added as decimals and written into one summary text. XML input is first read into the same
 * extract and then takes the same path.
 */
#include "reports/invoice_extract.h"

#include "core/decimal.h"
#include "invoice/number_text.h"
#include "invoice/selected_fields.h"

namespace reports {

namespace {

// Text that is no number counts as zero, so one unreadable amount does not stop the sum.
core::Decimal decimal_or_zero(std::string_view text) {
  const std::string normalised = invoice::normalised_number(text);
  if (!invoice::parse_number(normalised)) return {};
  return core::Decimal::parse(normalised).value_or(core::Decimal{});
}

core::Decimal sum(const std::vector<std::string>& texts) {
  core::Decimal total;
  for (const std::string& text : texts) total = total + decimal_or_zero(text);
  return total;
}

void read_amounts(const invoice::FaAmounts& amounts, InvoiceExtract& out) {
  const core::Decimal net = sum(amounts.net), vat = sum(amounts.vat);
  core::Decimal gross = decimal_or_zero(amounts.gross);
  // A gross that is zero, absent or unreadable is rebuilt only when net is positive: net 100 and
  // VAT 23 give 123, while a negative net leaves it at 0.
  if (gross.is_zero() && core::Decimal{} < net) gross = net + vat;
  out.gross_amount = gross.to_double();
  out.value_summary = "Netto: " + net.to_fixed(2) + " | VAT: " + vat.to_fixed(2) + " | Brutto: " + gross.to_fixed(2);
}

// Escaped names joined by " | ".
std::string joined_names(const std::vector<std::string>& escaped) {
  std::string text;
  for (const std::string& name : escaped) text += (text.empty() ? "" : " | ") + name;
  return text;
}

}  // namespace

double amount_or_zero(std::string_view text) { return invoice::parse_number(text).value_or(0.0); }

// Gives the same text as list_extract without working out the amounts, which the filter pass does
// not need.
std::string item_names_text(const invoice::ListExtract& extract) {
  std::vector<std::string> escaped;
  for (const std::string& name : extract.item_names) escaped.push_back(invoice::html_escape(name));
  return joined_names(escaped);
}

InvoiceExtract list_extract(const invoice::ListExtract& extract) {
  InvoiceExtract out;
  out.invoice_number = extract.invoice_number;
  out.issue_date = extract.issue_date;
  out.due_date = extract.due_date;
  out.seller_name = extract.seller_name;
  out.seller_nip = extract.seller_nip;
  out.buyer_name = extract.buyer_name;
  out.buyer_nip = extract.buyer_nip;
  for (const std::string& name : extract.item_names) out.item_names.push_back(invoice::html_escape(name));
  out.item_names_text = joined_names(out.item_names);
  read_amounts(extract.amounts, out);
  out.currency = extract.amounts.currency;
  return out;
}

InvoiceExtract extract_filtered_invoice_data(std::string_view xml_data) {
  return list_extract(invoice::read_report_extract(xml_data));
}

}  // namespace reports
