#include "invoice/invoice_xml_parser.h"

#include <libxml/xpathInternals.h>

namespace invoice {

namespace {

const xmlChar* xml_chars(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// Keeps libxml2 from printing faults of a bad path expression on standard error.
void ignore_error(void*, xmlError*) {}

}  // namespace

InvoiceXmlParser::InvoiceXmlParser(std::string xml_string) : xml_(std::move(xml_string)) {
  XmlParseResult parsed = parse_xml_safely(xml_);
  if (!parsed.doc) return;
  XmlXPathContextPtr xpath(xmlXPathNewContext(parsed.doc.get()));
  if (!xpath || xmlXPathRegisterNs(xpath.get(), xml_chars("k"), xml_chars(FA3_NAMESPACE)) != 0)
    return;
  xpath->error = ignore_error;
  doc_ = std::move(parsed.doc);
  xpath_ = std::move(xpath);
  root_ = xmlDocGetRootElement(doc_.get());
}

std::optional<std::string> InvoiceXmlParser::get_text(const std::string& path) const {
  if (root_ == nullptr) return std::nullopt;
  // The context node is per call state of the shared context: set it on every evaluation.
  xpath_->node = const_cast<xmlNode*>(root_);
  XmlXPathObjectPtr result(xmlXPathEvalExpression(xml_chars(path.c_str()), xpath_.get()));
  if (!result || result->type != XPATH_NODESET || result->nodesetval == nullptr) return std::nullopt;
  for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
    const xmlNode* node = result->nodesetval->nodeTab[i];
    if (node->type != XML_ELEMENT_NODE) continue;
    std::string text = own_text(node);
    if (text.empty()) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

}  // namespace invoice
