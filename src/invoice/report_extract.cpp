/*
 * Turns the XML text of one invoice into a ReportExtract by reading a single parse in two ways.
 * The list fields and the amounts follow fixed FA(3) paths, while the statement fields are found
 * by local name anywhere in the document. Text that does not parse returns the default extract
 * with parsed still false.
 */
#include "invoice/report_extract.h"

#include "invoice/local_names.h"
#include "invoice/xml_document.h"

namespace invoice {

namespace {

std::string text_at(const xmlNode* root, std::string_view path) { return own_text(find_first(root, path)); }

// The FA(3) paths, on the document a LocalNameReader has already parsed.
void read_fa3_paths(const xmlNode* root, ReportExtract& out) {
  // A root without child elements leaves the list fields and amounts at their defaults; the
  // statement fields are still read afterwards.
  if (root == nullptr || !has_element_children(root)) return;
  out.invoice_number = text_at(root, "Fa/P_2");
  out.issue_date = text_at(root, "Fa/P_1");
  out.due_date = text_at(root, "Fa/Platnosc/TerminPlatnosci/Termin");
  const xmlNode* seller = find_first(root, "Podmiot1/DaneIdentyfikacyjne");
  // A missing party block makes seller null, and both reads then give empty text.
  out.seller_name = text_at(seller, "Nazwa");
  out.seller_nip = text_at(seller, "NIP");
  const xmlNode* buyer = find_first(root, "Podmiot2/DaneIdentyfikacyjne");
  out.buyer_name = text_at(buyer, "Nazwa");
  out.buyer_nip = text_at(buyer, "NIP");
  for (const xmlNode* wiersz : find_all(root, "Fa/FaWiersz"))
    if (std::string name = trim(text_at(wiersz, "P_7")); !name.empty()) out.item_names.push_back(std::move(name));
  out.amounts = read_fa_amounts(root);
}

}  // namespace

ReportExtract read_report_extract(std::string_view xml) {
  ReportExtract out;
  const LocalNameReader r(xml);
  if (!r.ok()) return out;
  read_fa3_paths(r.root(), out);
  out.parsed = true;
  out.first_p1 = r.first_text("P_1");
  out.first_p2 = r.first_text("P_2");
  out.first_p6 = r.first_text("P_6");
  out.first_nazwa = r.first_text("Nazwa");
  out.first_nip = r.first_text("NIP");
  const xmlNode* podmiot1 = r.first("Podmiot1");
  out.podmiot1_nazwa = first_text_in(podmiot1, "Nazwa");
  out.podmiot1_nip = first_text_in(podmiot1, "NIP");
  const xmlNode* podmiot2 = r.first("Podmiot2");
  out.podmiot2_nazwa = first_text_in(podmiot2, "Nazwa");
  out.podmiot2_nip = first_text_in(podmiot2, "NIP");
  out.p7_texts = r.all_texts("P_7");
  out.document_net = r.document_sum("P_13");
  out.document_vat = r.document_sum("P_14");
  out.first_p15 = number_from_text(r.first_text("P_15"));
  return out;
}

StatementExtract statement_part(ReportExtract&& extract) {
  StatementExtract out;
  // Moves just the StatementFields base out of the extract. The amounts belong to the ListExtract
  // side, so they need the move of their own below.
  static_cast<StatementFields&>(out) = std::move(static_cast<StatementFields&>(extract));
  out.amounts = std::move(extract.amounts);
  return out;
}

}  // namespace invoice
