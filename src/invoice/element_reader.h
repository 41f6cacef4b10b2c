// Lookups of the invoice reader that remember every element they found (the read set), so
// that the leaves nobody read can be listed afterwards.
#pragma once
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "invoice/xml_document.h"

namespace invoice {

class ElementReader {
 public:
  // Text of the first element at `path` below `parent` exactly as stored when non-empty,
  // else `fallback`.
  std::string text(const xmlNode* parent, std::string_view path, std::string_view fallback = "");
  // Text of the first element at `path` below `parent`, trimmed.
  std::string trimmed(const xmlNode* parent, std::string_view path);
  // Every element at `path` below `parent`, each recorded as walked.
  std::vector<const xmlNode*> walk_all(const xmlNode* parent, std::string_view path);
  // The first element at `path`, recorded as walked; null when absent.
  const xmlNode* walk_first(const xmlNode* parent, std::string_view path);

  void mark(const xmlNode* node) { read_.insert(node); }
  bool was_read(const xmlNode* node) const { return read_.count(node) != 0; }

 private:
  std::unordered_set<const xmlNode*> read_;
};

}  // namespace invoice
