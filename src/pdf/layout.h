// The flowing layout: blocks placed top to bottom in the text frame of equal pages, a new
// page whenever the room runs out, a callback at the end of every page (footers, page numbers).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "pdf/blocks.h"
#include "pdf/canvas.h"

namespace pdf {

struct PageInfo {
  int number = 0;  // from 1
  int count = 0;   // pages of the document; 0 unless DocumentSetup::count_pages
};

struct DocumentSetup {
  double page_width = A4_WIDTH;
  double page_height = A4_HEIGHT;
  Padding margins{cm(1.2), cm(1.2), cm(1.4), cm(1.3)};
  // Called once per page after its content, to draw outside the frame. It must not start pages.
  std::function<void(PageCanvas&, const PageInfo&)> on_page;
  // Lays the document out twice so that on_page knows the page count.
  bool count_pages = false;
  // The heights of Spacer blocks are multiplied by it (render_document lowers it to keep a
  // short document on one page).
  double spacer_scale = 1.0;
};

// Lays the blocks out and returns the PDF bytes. A one-page document whose last KeepTogether
// with spacers_give_way would go alone to a second page is laid out again with its first page's
// spacers shortened just enough to keep it there. Throws PdfError.
std::string render_document(const std::vector<Block>& blocks, const DocumentSetup& setup = {});

}  // namespace pdf
