// A page canvas for documents drawn at fixed positions: plain text at x/y, measured, trimmed
// and wrapped to widths, lines, rectangles and new pages. Points; origin at the top-left
// corner of the page, y growing downwards; text is placed by its baseline.
#pragma once
#include <map>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/handles.h"
#include "pdf/pdf_surface.h"
#include "pdf/style.h"

namespace pdf {

class PageCanvas {
 public:
  explicit PageCanvas(PdfSurface& surface) : surface_(surface) {}
  PageCanvas(const PageCanvas&) = delete;
  PageCanvas& operator=(const PageCanvas&) = delete;

  double page_width() const { return surface_.width(); }
  double page_height() const { return surface_.height(); }

  // Width of the text on one line, in points.
  double text_width(std::string_view text, const FontSpec& font);
  // Draws one line; x is its left end, centre or right end as align says. Line breaks become spaces.
  void draw_text(double x, double baseline, std::string_view text, const FontSpec& font, Align align = Align::left,
                 Colour colour = {});

  // The text when it fits the width; else as much of it as fits followed by the ellipsis, or
  // the ellipsis alone.
  std::string trim_to_width(std::string_view text, const FontSpec& font, double width,
                            std::string_view ellipsis = "...");
  // Greedy word wrap at white space into lines no wider than the width; a word too wide for
  // a line of its own is trimmed. With max_lines > 0 the last allowed line takes the rest of
  // the words, trimmed to the width.
  std::vector<std::string> wrap_to_width(std::string_view text, const FontSpec& font, double width,
                                         size_t max_lines = 0);

  void line(double x1, double y1, double x2, double y2, const Line& stroke);
  void rect(double x, double y, double width, double height, std::optional<Colour> fill, const Line& stroke = {});

  void new_page() { surface_.show_page(); }
  cairo_t* cr() const { return surface_.cr(); }

 private:
  PangoLayout* layout_for(const FontSpec& font);
  double measure(std::string_view clean_text, const FontSpec& font);

  PdfSurface& surface_;
  std::map<std::string, LayoutPtr> layouts_;  // one reusable layout per font
  // Widths of short texts already measured: lists repeat the same names and words many times.
  std::unordered_map<std::string, double> widths_;
};

// A text longer than n characters (not bytes) cut to its first n - 1 characters and "...".
std::string shorten_to_chars(std::string_view text, size_t n);

}  // namespace pdf
