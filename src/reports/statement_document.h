// The generated document of statements 1 and 2: the classification request, the sections with
// their invoices, and the document as XLSX or PDF.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/decimal.h"

namespace reports {

struct StatementInvoice {
  std::string ksef, nr, date, seller;
  core::Decimal netto, vat, brutto;
};

struct StatementSection {
  std::string heading;
  std::vector<StatementInvoice> invoices;
};

struct StatementDocument {
  std::string title, date_from, date_to;
  bool excel = false;
  std::string file_name;
  std::vector<StatementSection> sections;
};

// The stored XML of a KSeF number, or nothing.
using XmlLookup = std::function<std::optional<std::string>(const std::string& ksef)>;

// The document a request asks for, or the error text (answered with 400).
struct StatementRequest {
  std::optional<StatementDocument> document;
  std::string error;
};
StatementRequest read_statement_request(const nlohmann::json& body, const XmlLookup& lookup);

// The printed values of one stored document; empty texts and zeros when it is missing or broken.
StatementInvoice statement_invoice(const std::string& ksef, const std::optional<std::string>& xml);

std::string statement_xlsx(const StatementDocument& doc, const std::string& now);
std::string statement_pdf(const StatementDocument& doc, const std::string& now);

}  // namespace reports
