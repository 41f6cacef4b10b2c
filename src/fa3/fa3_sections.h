// The sections of the FA(3) document, written by FA3Generator in the schema's order from one
// checked draft: what they share while one document is built.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "fa3/fa3_codes.h"
#include "fa3/fields.h"
#include "fa3/xml_writer.h"

namespace fa3 {

// One invoice row's amounts as the document writes them, computed exactly from the stored
// quantity, unit price, discount and rate.
struct RowAmounts {
  VatCode vat;
  core::Decimal net;                      // P_11, whole grosze
  std::optional<core::Decimal> discount;  // P_10, whole grosze, when there is one
  core::Decimal gross;                    // P_11A, whole grosze
  int sign = 1;                           // -1 for a row that shows the state before correction
};

// One P_13_x with its P_14_x and, for a foreign currency with a rate, P_14_xW.
struct VatSummary {
  std::string suffix;
  core::Decimal net;
  std::optional<core::Decimal> vat;
  std::optional<core::Decimal> vat_pln;
};

struct Document {
  XmlWriter& out;
  const Fields& draft;
  const std::vector<nlohmann::json>& items;
  std::string today;  // YYYY-MM-DD, local
  std::string now;    // YYYY-MM-DDTHH:MM:SS, local
  std::string kind;   // RodzajFaktury
  bool correction = false;
  std::optional<std::string> exchange_rate;  // the line exchange rate of a foreign currency
  std::vector<RowAmounts> rows;              // one per item
};

// Writes the element only when the text is not empty.
void add_optional(XmlWriter& out, std::string_view name, const std::string& text);

void write_naglowek(Document& doc);
void write_podmiot1(Document& doc);
void write_podmiot2(Document& doc);
void write_podmiot3(Document& doc);
void write_podmiot_upowazniony(Document& doc);
void write_corrected_parties(Document& doc);  // Podmiot1K and Podmiot2K inside the correction data
void write_fa(Document& doc);
void write_fa_rows(Document& doc);
void write_settlement_payment_order(Document& doc);  // Rozliczenie, Platnosc, Zamowienie
void write_stopka(Document& doc);

RowAmounts row_amounts(const Fields& item, bool correction);
// The summaries in the document's order; those that sum to zero are left out.
std::vector<VatSummary> vat_summaries(const std::vector<RowAmounts>& rows, const std::optional<std::string>& exchange_rate);
// P_15: every P_13_x and P_14_x.
core::Decimal total_due(const std::vector<VatSummary>& summaries);

}  // namespace fa3
