/*
 * Wraps the path lookups so that each element they find lands in one read set, which was_read()
 * answers from later. A missing element marks nothing.
 */
#include "invoice/element_reader.h"

namespace invoice {

std::string ElementReader::text(const xmlNode* parent, std::string_view path,
                                std::string_view fallback) {
  const xmlNode* node = walk_first(parent, path);
  std::string value = own_text(node);
  // An element that is present but empty gets the fallback too, yet it already counts as read.
  return value.empty() ? std::string(fallback) : value;
}

std::string ElementReader::trimmed(const xmlNode* parent, std::string_view path) {
  return trim(own_text(walk_first(parent, path)));
}

std::vector<const xmlNode*> ElementReader::walk_all(const xmlNode* parent, std::string_view path) {
  std::vector<const xmlNode*> nodes = find_all(parent, path);
  for (const xmlNode* node : nodes) mark(node);
  return nodes;
}

const xmlNode* ElementReader::walk_first(const xmlNode* parent, std::string_view path) {
  const xmlNode* node = find_first(parent, path);
  if (node != nullptr) mark(node);
  return node;
}

}  // namespace invoice
