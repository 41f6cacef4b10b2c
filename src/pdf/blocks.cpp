/*
 * Builds a table cell around one paragraph, leaving its background unset.
 */
#include "pdf/blocks.h"

namespace pdf {

Cell cell(std::string markup, const ParagraphStyle& style, int span, Fit fit) {
  Cell c;
  c.content.push_back(Paragraph{std::move(markup), style, fit});
  c.span = span;
  return c;
}

}  // namespace pdf
