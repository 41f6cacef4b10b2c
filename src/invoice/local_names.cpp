/*
 * Flattens the parsed tree once into a list of elements in document order, and answers each lookup
 * by scanning that list for a local name. Number texts pass through number_from_text() and are
 * added with plus(), so one unreadable or oversized amount does not stop a sum. The listed nodes
 * belong to the document the reader holds and are valid only as long as it is.
 */
#include "invoice/local_names.h"

#include <stdexcept>

#include "core/decimal.h"

namespace invoice {

namespace {

// Puts a parent before its children, which gives document order. It also walks the following
// siblings of the node it is given, so a caller wanting a single subtree must pass that subtree's
// children.
void collect(const xmlNode* node, std::vector<const xmlNode*>& out) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    out.push_back(node);
    collect(node->children, out);
  }
}

std::string trimmed_text(const xmlNode* node) { return trim(own_text(node)); }

}  // namespace

// When parsing fails, the root stays null and the list empty, so every lookup simply finds
// nothing.
LocalNameReader::LocalNameReader(std::string_view xml) {
  XmlParseResult parsed = parse_xml_safely(xml);
  if (!parsed.doc) return;
  doc_ = std::move(parsed.doc);
  root_ = xmlDocGetRootElement(doc_.get());
  collect(root_, elements_);
}

const xmlNode* LocalNameReader::first(std::string_view name) const {
  for (const xmlNode* e : elements_)
    if (local_name(e) == name) return e;
  return nullptr;
}

// Takes the first element of the name even if it is empty, whereas first_text_in() goes on to one
// with text.
std::string LocalNameReader::first_text(std::string_view name) const { return trimmed_text(first(name)); }

std::vector<std::string> LocalNameReader::all_texts(std::string_view name) const {
  std::vector<std::string> out;
  for (const xmlNode* e : elements_)
    if (local_name(e) == name)
      if (std::string t = trimmed_text(e); !t.empty()) out.push_back(std::move(t));
  return out;
}

core::Decimal LocalNameReader::document_sum(std::string_view prefix) const {
  core::Decimal sum;
  // Tells "no such element" apart from amounts that add up to zero; only the former falls back to
  // the element named exactly by the prefix.
  bool any = false;
  // With the underscore, "P_13" matches P_13_1 and P_13_10 but neither P_13 nor P_130. It also
  // means a matching name is never empty, so back() below is valid.
  const std::string start = std::string(prefix) + "_";
  for (const xmlNode* e : elements_) {
    const std::string_view name = local_name(e);
    // The "…W" amounts are the VAT converted to PLN, not a further amount of the invoice.
    if (name.substr(0, start.size()) != start || name.back() == 'W') continue;
    any = true;
    sum = plus(sum, number_from_text(own_text(e)));
  }
  return any ? sum : number_from_text(first_text(prefix));
}

std::string first_text_in(const xmlNode* subtree, std::string_view name) {
  if (subtree == nullptr) return "";
  std::vector<const xmlNode*> all;
  // The subtree's own node is added by hand because collect() would otherwise run on into its
  // siblings.
  all.push_back(subtree);
  collect(subtree->children, all);
  for (const xmlNode* e : all)
    if (local_name(e) == name)
      if (std::string t = trimmed_text(e); !t.empty()) return t;
  return "";
}

// For example, "1 234,50" is parsed as "1234.50".
core::Decimal number_from_text(std::string_view text) {
  std::string clean;
  for (char c : text)
    if (c == ',') clean += '.';
    else if (c != ' ') clean += c;
  return core::Decimal::parse(clean).value_or(core::Decimal{});
}

core::Decimal plus(const core::Decimal& sum, const core::Decimal& amount) {
  try {
    return sum + amount;
  } catch (const std::overflow_error&) {
    return sum;
  }
}

}  // namespace invoice
