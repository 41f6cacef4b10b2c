// Paragraphs laid out once per document. The flowing layout asks for the same paragraph at the
// same width again and again: to measure a title's follower, a small table, a group kept
// together, to fit table columns, then to draw it, and all of it again in the page-count pass
// and the pass with shortened spacers. Each answer after the first is a copy of the first.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include <pango/pango.h>

#include "pdf/blocks.h"
#include "pdf/font_maps.h"
#include "pdf/slices.h"

namespace pdf {

// The layouts are made with the context of the first request for them; every surface of one
// document has a context set up the same way (resolution, font options, the thread's font map),
// so a line laid out with one draws the same on another. Used on one thread.
class ParagraphCache {
 public:
  void append_slices(const Paragraph& p, PangoContext* context, double width, std::vector<Slice>& out);
  void append_slices(const CellItem& item, PangoContext* context, double width, std::vector<Slice>& out);
  double unbreakable_width(const Paragraph& p, PangoContext* context);

 private:
  FontMapLease fonts_;  // the fonts of the kept layouts stay this thread's until they are gone
  std::unordered_map<std::string, std::vector<Slice>> slices_;
  std::unordered_map<std::string, double> unbreakable_;
};

}  // namespace pdf
