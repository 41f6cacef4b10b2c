// Reads an invoice by local element names, whatever their namespace, as the statements do:
// first texts, all texts, document sums of an amount prefix and texts inside one subtree.
#pragma once
#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "invoice/xml_document.h"

namespace invoice {

// A parsed document; ok() is false when the text is not well-formed XML.
class LocalNameReader {
 public:
  explicit LocalNameReader(std::string_view xml);
  bool ok() const { return root_ != nullptr; }
  const xmlNode* root() const { return root_; }

  // Trimmed text of the first element of that name anywhere (empty when none).
  std::string first_text(std::string_view name) const;
  // Trimmed, non-empty texts of every element of that name, in document order.
  std::vector<std::string> all_texts(std::string_view name) const;
  // Sum of the numbers of every element named prefix + "_…" (converted "…W" amounts left
  // out); the first element named exactly `prefix` when there is none.
  core::Decimal document_sum(std::string_view prefix) const;
  // The first element of that name, or null.
  const xmlNode* first(std::string_view name) const;

 private:
  XmlDocPtr doc_;
  const xmlNode* root_ = nullptr;
  std::vector<const xmlNode*> elements_;  // every element in document order
};

// Trimmed text of the first element of that name with non-empty text inside `subtree`
// (itself included); empty when the subtree is null.
std::string first_text_in(const xmlNode* subtree, std::string_view name);

// Text without ordinary spaces, "," read as "."; 0 when empty or no number.
core::Decimal number_from_text(std::string_view text);

// The sum, or the sum unchanged when adding would leave the decimal type's range.
core::Decimal plus(const core::Decimal& sum, const core::Decimal& amount);

}  // namespace invoice
