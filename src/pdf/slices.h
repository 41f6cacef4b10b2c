// Laid-out content cut into the horizontal slices a page can be broken between: one per line
// of a paragraph, one per image, drawing or spacer. Used by the flowing layout.
#pragma once
#include <functional>
#include <vector>

#include <pango/pango.h>

#include "pdf/blocks.h"

namespace pdf {

struct Slice {
  double height = 0;
  std::function<void(cairo_t*, double x, double y)> draw;  // top-left corner of the slice; empty for space
  bool space = false;  // spacing, dropped at the top of a page
};

// The width a paragraph needs so as not to break where its fit forbids it: its widest word
// (Fit::words), its widest line (Fit::one_line), nothing (Fit::wrap). In points, at full size.
double unbreakable_width(const Paragraph& p, PangoContext* context);

// Lay the item out for the width and append its slices.
void append_slices(const Paragraph& p, PangoContext* context, double width, std::vector<Slice>& out);
void append_slices(const Spacer& s, std::vector<Slice>& out);
void append_slices(const Image& image, double width, std::vector<Slice>& out);
void append_slices(const Drawing& d, double width, std::vector<Slice>& out);
void append_slices(const CellItem& item, PangoContext* context, double width, std::vector<Slice>& out);

double total_height(const std::vector<Slice>& slices);

}  // namespace pdf
