// The sections of the invoice reader, each filling its part of ParsedInvoice through one
// shared ElementReader. `root` is the document element; paths are below it.
#pragma once
#include <optional>
#include <vector>

#include "invoice/element_reader.h"
#include "invoice/parsed_invoice.h"

namespace invoice {

PartyRecord read_party(ElementReader& reader, const xmlNode* podmiot);
std::vector<ThirdPartyRecord> read_third_parties(ElementReader& reader, const xmlNode* root);

std::vector<LineRecord> read_lines(ElementReader& reader, const xmlNode* root);
// VAT groups and the totals from the P_13_/P_14_ children of Fa and P_15.
void read_vat_totals(ElementReader& reader, const xmlNode* root, ParsedInvoice& out);

PaymentRecord read_payment(ElementReader& reader, const xmlNode* root);

std::optional<CorrectionRecord> read_correction(ElementReader& reader, const xmlNode* root);
std::optional<SettlementRecord> read_settlement(ElementReader& reader, const xmlNode* root);
std::optional<OrderRecord> read_order(ElementReader& reader, const xmlNode* root);
std::optional<ConditionsRecord> read_conditions(ElementReader& reader, const xmlNode* root);
std::vector<AttachmentBlock> read_attachment(ElementReader& reader, const xmlNode* root);

// Leaves with text below `root` that the reader did not read, depth first in document order.
std::vector<UncoveredEntry> collect_uncovered(const ElementReader& reader, const xmlNode* root);

}  // namespace invoice
