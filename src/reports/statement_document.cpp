/*
 * Turns a classification request into a document ready for printing. It checks the list and the
 * format, groups the KSeF numbers by type, then looks up and reads the XML of each invoice for the
 * sections of the chosen statement. Refusals come back as text before any lookup is made. Elements
 * are matched by local name, so namespace prefixes do not matter, and an invoice without readable
 * XML keeps its place in the list with its number alone.
 */
#include "reports/statement_document.h"

#include <map>

#include "core/decimal.h"
#include "core/text.h"
#include "invoice/local_names.h"
#include "reports/text_case.h"

namespace reports {

namespace {

// Walks the node and its later siblings depth first, in document order. At an Fa element the
// direct children are tried before the search goes deeper, and an Fa without the wanted name does
// not end the search. A null node gives null.
const xmlNode* first_fa_child(const invoice::LocalNameReader& r, std::string_view name, const xmlNode* node) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (invoice::local_name(node) == "Fa")
      for (const xmlNode* c : invoice::element_children(node))
        if (invoice::local_name(c) == name) return c;
    if (const xmlNode* found = first_fa_child(r, name, node->children)) return found;
  }
  return nullptr;
}

// Adds up the children whose names extend the prefix with an underscore, except those ending in W.
// With P_13_1 = 100 and P_13_2 = 50 the result is 150. The bare P_13 is read only when no such
// child exists, so it is never added on top of its parts.
core::Decimal fa_sum(const xmlNode* fa, const std::string& prefix) {
  core::Decimal sum;
  bool any = false;
  for (const xmlNode* c : invoice::element_children(fa)) {
    const std::string_view name = invoice::local_name(c);
    // A matching prefix proves that the name is not empty, which back() needs; the order of the
    // two tests matters.
    if (name.substr(0, prefix.size() + 1) != prefix + "_" || name.back() == 'W') continue;
    any = true;
    sum = invoice::plus(sum, invoice::number_from_text(invoice::own_text(c)));
  }
  if (any) return sum;
  for (const xmlNode* c : invoice::element_children(fa))
    if (invoice::local_name(c) == prefix) return invoice::number_from_text(invoice::own_text(c));
  return {};
}

}  // namespace

StatementInvoice statement_invoice(const std::string& ksef, const std::optional<std::string>& xml) {
  StatementInvoice out;
  out.ksef = ksef;
  if (!xml) return out;
  const invoice::LocalNameReader r(*xml);
  if (!r.ok()) return out;
  const xmlNode* root = r.root();
  out.date = invoice::trim(invoice::own_text(first_fa_child(r, "P_1", root)));
  out.nr = invoice::trim(invoice::own_text(first_fa_child(r, "P_2", root)));
  const xmlNode* p1 = r.first("Podmiot1");
  // The first non-empty Nazwa wins: an empty one leaves the seller empty, so the search goes on. A
  // document without Podmiot1 runs through an empty list.
  for (const xmlNode* ids : p1 ? invoice::element_children(p1) : std::vector<const xmlNode*>{})
    if (invoice::local_name(ids) == "DaneIdentyfikacyjne" && out.seller.empty())
      for (const xmlNode* c : invoice::element_children(ids))
        if (invoice::local_name(c) == "Nazwa" && out.seller.empty()) out.seller = invoice::trim(invoice::own_text(c));
  const xmlNode* p15 = first_fa_child(r, "P_15", root);
  // The sums have to come from the Fa that holds the gross amount. Without a P_15 the parent of
  // the first P_2 is used, and only then the first Fa found.
  const xmlNode* fa = p15 ? p15->parent : first_fa_child(r, "P_2", root) ? first_fa_child(r, "P_2", root)->parent : r.first("Fa");
  out.netto = fa_sum(fa, "P_13");
  out.vat = fa_sum(fa, "P_14");
  if (p15) out.brutto = invoice::number_from_text(invoice::own_text(p15));
  out.currency = invoice::trim(invoice::own_text(first_fa_child(r, "KodWaluty", root)));
  return out;
}

StatementRequest read_statement_request(const nlohmann::json& body, const XmlLookup& lookup) {
  StatementRequest out;
  // A missing key, or a body that is no object, becomes a JSON null, which the array test then
  // refuses.
  const nlohmann::json faktury = body.is_object() ? body.value("faktury", nlohmann::json()) : nlohmann::json();
  if (!faktury.is_array() || faktury.empty()) {
    out.error = "Brak danych faktur do zestawienia.";
    return out;
  }
  std::string format = "pdf";
  // Case and outer spaces are ignored, so " Excel " is accepted. A format that is not a string
  // leaves the default, PDF.
  if (body.contains("format") && body["format"].is_string()) format = lower_utf8(core::trim(body["format"].get<std::string>()));
  if (format != "pdf" && format != "excel") {
    out.error = "Obsługiwany jest tylko PDF lub Excel";
    return out;
  }
  // The numbers of a type keep the order of the request, and a number sent twice is listed twice.
  std::map<std::string, std::vector<std::string>> groups;
  bool any = false;
  for (const nlohmann::json& entry : faktury) {
    if (!entry.is_object()) continue;
    const auto text = [&](const char* key) {
      return entry.contains(key) && entry[key].is_string() ? core::trim(entry[key].get<std::string>()) : std::string();
    };
    const std::string typ = lower_utf8(text("typ")), ksef = text("ksef");
    // Unsuitable entries are dropped one by one; the request is refused only when none remains.
    if ((typ != "towar" && typ != "koszty" && typ != "odrzuc") || ksef.empty()) continue;
    groups[typ].push_back(ksef);
    any = true;
  }
  if (!any) {
    out.error = "Brak poprawnych danych klasyfikacji.";
    return out;
  }
  int nr = 1;
  if (body.contains("nr")) {
    const nlohmann::json& v = body["nr"];
    if (v.is_number_integer()) nr = v.get<int>();
    else if (v.is_string()) {
      try {
        size_t used = 0;
        const std::string s = core::trim(v.get<std::string>());
        // stoi stops at the first character that is not part of a number, so the used length is
        // compared with the whole text: "2" gives 2, while "2a" falls back to 1. Text without a
        // number, or one out of range, throws and also gives 1.
        nr = std::stoi(s, &used);
        if (used != s.size()) nr = 1;
      } catch (const std::exception&) {
        nr = 1;
      }
    }
  }
  StatementDocument doc;
  // Values other than strings are kept as their JSON text, so the number 5 becomes "5"; null and
  // missing keys become empty.
  const auto text_of = [&](const char* key) {
    if (!body.contains(key) || body[key].is_null()) return std::string();
    return body[key].is_string() ? body[key].get<std::string>() : body[key].dump();
  };
  doc.date_from = text_of("date_from");
  doc.date_to = text_of("date_to");
  doc.excel = format == "excel";
  std::vector<std::pair<std::string, std::string>> sections;
  // Statement 2 has a single section, so "towar" and "koszty" entries are left out of it. Any
  // other number gives the three sections of statement 1.
  if (nr == 2) {
    doc.title = "Zestawienie faktur (Do odrzucenia)";
    sections = {{"Faktury do odrzucenia", "odrzuc"}};
  } else {
    doc.title = "Zestawienie faktur";
    sections = {{"Faktury towarowe", "towar"}, {"Faktury kosztowe", "koszty"}, {"Faktury do odrzucenia", "odrzuc"}};
  }
  doc.file_name = std::string(nr == 2 ? "zestawienie_2" : "zestawienie_1") + (doc.excel ? ".xlsx" : ".pdf");
  for (const auto& [heading, typ] : sections) {
    StatementSection section{heading, {}};
    // Indexing the map creates an empty group for a type without entries, so its section still
    // appears, with no invoices.
    for (const std::string& ksef : groups[typ]) section.invoices.push_back(statement_invoice(ksef, lookup(ksef)));
    doc.sections.push_back(std::move(section));
  }
  out.document = std::move(doc);
  return out;
}

}  // namespace reports
