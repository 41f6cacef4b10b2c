/*
 * Walks the element tree depth first and records the leaves whose text was not marked as read in
 * the ElementReader. It therefore has to run after the sections have been read, or their values
 * would be listed as well.
 */
#include <string>

#include "invoice/labels.h"
#include "invoice/reader_sections.h"

namespace invoice {

namespace {

// Technical fields that prints never show.
bool is_skipped(std::string_view name) {
  for (std::string_view skipped : {"NrWierszaFa", "NrWierszaZam", "kodSystemowy", "wersjaSchemy",
                                   "KodFormularza", "WariantFormularza"})
    if (name == skipped) return true;
  return false;
}

void visit(const ElementReader& reader, const xmlNode* parent, const std::string& parent_path,
           std::vector<UncoveredEntry>& out) {
  for (const xmlNode* child : element_children(parent)) {
    const std::string_view name = local_name(child);
    const std::string path = parent_path + "/" + std::string(name);
    // An element with child elements is only a step in the path; no entry is made for it.
    if (has_element_children(child)) {
      visit(reader, child, path, out);
      continue;
    }
    std::string value = trim(own_text(child));
    if (value.empty() || reader.was_read(child) || is_skipped(name)) continue;
    const std::string_view label = uncovered_label(name);
    out.push_back({std::string(name), path, label.empty() ? path : std::string(label),
                   std::move(value)});
  }
}

}  // namespace

std::vector<UncoveredEntry> collect_uncovered(const ElementReader& reader, const xmlNode* root) {
  std::vector<UncoveredEntry> out;
  // The walk starts at the root's children, so the root gives the first path step but no entry.
  visit(reader, root, std::string(local_name(root)), out);
  return out;
}

}  // namespace invoice
