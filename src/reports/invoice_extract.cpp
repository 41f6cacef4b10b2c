#include "reports/invoice_extract.h"

#include "core/decimal.h"
#include "invoice/number_text.h"
#include "invoice/selected_fields.h"
#include "invoice/xml_document.h"

namespace reports {

namespace {

using invoice::find_first;
using invoice::own_text;

std::string text_at(const xmlNode* root, std::string_view path) { return own_text(find_first(root, path)); }

core::Decimal decimal_or_zero(std::string_view text) {
  const std::string normalised = invoice::normalised_number(text);
  if (!invoice::parse_number(normalised)) return {};
  return core::Decimal::parse(normalised).value_or(core::Decimal{});
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

void read_amounts(const xmlNode* root, InvoiceExtract& out) {
  const xmlNode* fa = find_first(root, "Fa");
  core::Decimal net, vat;
  for (const xmlNode* child : invoice::element_children(fa)) {
    const std::string_view name = invoice::local_name(child);
    // The P_…W amounts are the VAT converted to PLN: adding them to the amounts in the
    // invoice's currency would mix two currencies.
    if (!invoice::in_fa3_namespace(child) || name.empty() || name.back() == 'W') continue;
    if (starts_with(name, "P_13_")) net = net + decimal_or_zero(own_text(child));
    else if (starts_with(name, "P_14_")) vat = vat + decimal_or_zero(own_text(child));
  }
  core::Decimal gross = decimal_or_zero(text_at(root, "Fa/P_15"));
  if (gross.is_zero() && core::Decimal{} < net) gross = net + vat;
  out.gross_amount = gross.to_double();
  out.value_summary = "Netto: " + net.to_fixed(2) + " | VAT: " + vat.to_fixed(2) + " | Brutto: " + gross.to_fixed(2);
}

}  // namespace

double amount_or_zero(std::string_view text) { return invoice::parse_number(text).value_or(0.0); }

InvoiceExtract extract_filtered_invoice_data(std::string_view xml_data) {
  InvoiceExtract out;
  out.value_summary = "Netto: 0.00 | VAT: 0.00 | Brutto: 0.00";
  // Tree walks only, no XPath: the document alone is parsed, without a copy of its text.
  const invoice::XmlParseResult parsed = invoice::parse_xml_safely(xml_data);
  const xmlNode* root = parsed.doc ? xmlDocGetRootElement(parsed.doc.get()) : nullptr;
  if (root == nullptr || !invoice::has_element_children(root)) return out;

  out.invoice_number = text_at(root, "Fa/P_2");
  out.issue_date = text_at(root, "Fa/P_1");
  out.due_date = text_at(root, "Fa/Platnosc/TerminPlatnosci/Termin");
  const xmlNode* seller = find_first(root, "Podmiot1/DaneIdentyfikacyjne");
  out.seller_name = text_at(seller, "Nazwa");
  out.seller_nip = text_at(seller, "NIP");
  const xmlNode* buyer = find_first(root, "Podmiot2/DaneIdentyfikacyjne");
  out.buyer_name = text_at(buyer, "Nazwa");
  out.buyer_nip = text_at(buyer, "NIP");
  for (const xmlNode* wiersz : invoice::find_all(root, "Fa/FaWiersz")) {
    const std::string name = invoice::trim(text_at(wiersz, "P_7"));
    if (name.empty()) continue;
    out.item_names.push_back(invoice::html_escape(name));
    if (!out.item_names_text.empty()) out.item_names_text += " | ";
    out.item_names_text += out.item_names.back();
  }
  read_amounts(root, out);
  return out;
}

}  // namespace reports
