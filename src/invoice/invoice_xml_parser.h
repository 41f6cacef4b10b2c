// Reads single values of a stored FA(3) invoice by namespace-aware paths. Never fails on bad
// text: a document that does not parse simply has no values. One object per document and
// thread: reads share one XPath context.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "invoice/xml_document.h"

namespace invoice {

class InvoiceXmlParser {
 public:
  explicit InvoiceXmlParser(std::string xml_string);

  // Text of the first element at `path` below the document element, with the prefix `k` on
  // every step (for example "k:Fa/k:P_2"); not trimmed. nullopt when the document did not
  // parse, nothing matches, the element has no text or the path is not a valid expression.
  std::optional<std::string> get_text(const std::string& path) const;

  const std::string& xml() const { return xml_; }
  // The document element; null when the text is not well-formed XML.
  const xmlNode* root() const { return root_; }

 private:
  std::string xml_;
  XmlDocPtr doc_;
  XmlXPathContextPtr xpath_;  // the prefix "k" bound to the FA(3) namespace
  const xmlNode* root_ = nullptr;
};

}  // namespace invoice
