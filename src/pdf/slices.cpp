/*
 * Lays out paragraphs, images, drawings and spacers for a given width and appends them as slices,
 * each with a height and, unless it is spacing, a callback that paints it later at a position the
 * caller chooses. The CellItem overload passes an item on to the overload for its type. A
 * paragraph goes through fitted_layout, which picks the scale and the wrapping, and then gives one
 * slice per line. The callbacks capture shared pointers to the layout or the picture, so these
 * outlive the call that made them.
 */
#include "pdf/slices.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "pdf/pdf_error.h"
#include "pdf/text.h"

namespace pdf {
namespace {

PangoAlignment pango_alignment(Align align) {
  if (align == Align::right) return PANGO_ALIGN_RIGHT;
  if (align == Align::centre) return PANGO_ALIGN_CENTER;
  return PANGO_ALIGN_LEFT;
}

// Zero or negative spacing adds no slice at all, so callers can pass an unset style value without
// a check.
void append_space(double height, std::vector<Slice>& out) {
  if (height > 0) out.push_back({height, {}, true});
}

}  // namespace

namespace {

using SharedLayout = std::shared_ptr<PangoLayout>;

// The paragraph laid out at `scale` of its font; `width` 0 lays it out on unbroken lines.
SharedLayout layout_at(const Paragraph& p, PangoContext* context, const std::string& markup, double scale,
                       double width, PangoWrapMode wrap) {
  FontSpec font = p.style.font;
  font.size *= scale;
  // Ownership moves from the unique pointer to a shared one, because the callback of each line in
  // append_slices holds its own reference to the layout.
  SharedLayout layout(make_layout(context, font).release(), g_object_unref);
  if (width > 0) {
    pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), wrap);
  }
  pango_layout_set_alignment(layout.get(), pango_alignment(p.style.align));
  // The leading shrinks with the font, so reduced text keeps its proportions; 0 still means the
  // font's own line height.
  set_markup(layout.get(), markup, p.style.leading > 0 ? p.style.leading * scale : 0);
  return layout;
}

// Below 1 so that rounding in the shaping never leaves a shrunk text a hair too wide.
constexpr double SHRINK_MARGIN = 0.995;

struct FittedLayout {
  SharedLayout layout;
  bool unwrapped = false;  // laid out without a width: the lines are placed by the paragraph's alignment
};

// Chooses scale and wrapping by the paragraph's fit. One line is measured unbroken and shrunk as
// far as needed: a natural width of 250 in a room of 200 gives 200 / 250 * 0.995 = 0.796 of the
// font size. Words are laid out at full size first and shrunk only when the widest word sticks
// out. The remaining fit keeps the full size and may break inside words.
FittedLayout fitted_layout(const Paragraph& p, PangoContext* context, double width) {
  if (p.fit == Fit::one_line) {
    SharedLayout layout = layout_at(p, context, p.markup, 1, 0, PANGO_WRAP_WORD);
    double natural = layout_width(layout.get());
    if (natural > width) layout = layout_at(p, context, p.markup, width / natural * SHRINK_MARGIN, 0, PANGO_WRAP_WORD);
    return {layout, true};
  }
  if (p.fit == Fit::words) {
    SharedLayout layout = layout_at(p, context, p.markup, 1, width, PANGO_WRAP_WORD);
    // With wrapping at words only, a line can be wider than the room only when something in it
    // cannot be broken, so the widest line tells whether a word is too long.
    double widest = layout_width(layout.get());
    if (widest <= width) return {layout, false};
    double scale = width / widest * SHRINK_MARGIN;
    if (scale >= MIN_WORDS_SCALE) return {layout_at(p, context, p.markup, scale, width, PANGO_WRAP_WORD), false};
    // Shrinking stops at MIN_WORDS_SCALE; a word that would need a smaller font is broken between
    // characters instead.
    return {layout_at(p, context, with_break_chances(p.markup), MIN_WORDS_SCALE, width, PANGO_WRAP_WORD_CHAR), false};
  }
  return {layout_at(p, context, with_break_chances(p.markup), 1, width, PANGO_WRAP_WORD_CHAR), false};
}

}  // namespace

double unbreakable_width(const Paragraph& p, PangoContext* context) {
  if (p.fit == Fit::wrap) return 0;
  // A width of one point puts every word on a line of its own; a line without a width is the
  // whole text.
  SharedLayout layout = layout_at(p, context, p.markup, 1, p.fit == Fit::words ? 1 : 0, PANGO_WRAP_WORD);
  return layout_width(layout.get());
}

void append_slices(const Paragraph& p, PangoContext* context, double width, std::vector<Slice>& out) {
  if (p.fit != Fit::one_line) {
    // Long markup is laid out piece by piece through recursion, and the slices join up in order.
    // Only the first piece keeps the space before and only the last the space after, so the cuts
    // add no gaps. One-line text is never split here, since each piece would start a line of its
    // own.
    std::vector<std::string> pieces = markup_pieces(p.markup);
    if (pieces.size() > 1) {
      for (size_t i = 0; i < pieces.size(); ++i) {
        Paragraph piece{std::move(pieces[i]), p.style, p.fit};
        if (i > 0) piece.style.space_before = 0;
        if (i + 1 < pieces.size()) piece.style.space_after = 0;
        append_slices(piece, context, width, out);
      }
      return;
    }
  }
  // layout_at reads a width of 0 as no width at all, so a room of zero or less is raised to one
  // point; this also keeps the scales in fitted_layout above zero.
  width = std::max(width, 1.0);
  FittedLayout fitted = fitted_layout(p, context, width);
  std::shared_ptr<PangoLayout> layout = fitted.layout;

  append_space(p.style.space_before, out);
  LayoutIterPtr iter(pango_layout_get_iter(layout.get()));
  // A pango layout has at least one line even for empty text, so the body may run before the first
  // advance, and an empty paragraph still takes up a line's height.
  do {
    int top = 0, bottom = 0;
    pango_layout_iter_get_line_yrange(iter.get(), &top, &bottom);
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter.get(), nullptr, &logical);
    double x_offset = static_cast<double>(logical.x) / PANGO_SCALE;
    if (fitted.unwrapped) x_offset += align_offset(p.style.align, width, static_cast<double>(logical.width) / PANGO_SCALE);
    // The iterator measures from the top of the layout, while a slice is drawn from its own top: a
    // line from 20 to 35 points with its baseline at 32 gets the baseline 12.
    double baseline = static_cast<double>(pango_layout_iter_get_baseline(iter.get()) - top) / PANGO_SCALE;
    Colour colour = p.style.colour;
    // The line itself, not its number: finding a line by number walks the list of lines, which
    // made long paragraphs quadratic. The layout is kept alive with it.
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter.get());
    out.push_back({static_cast<double>(bottom - top) / PANGO_SCALE,
                   [layout, line, x_offset, baseline, colour](cairo_t* cr, double x, double y) {
                     cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
                     cairo_move_to(cr, x + x_offset, y + baseline);
                     pango_cairo_show_layout_line(cr, line);
                   },
                   false});
  } while (pango_layout_iter_next_line(iter.get()));
  append_space(p.style.space_after, out);
}

namespace {

// Feeds PNG bytes from memory to cairo. The view shrinks from the front with each read, so it also
// serves as the read position; it does not own the bytes.
struct PngReader {
  std::string_view bytes;
  static cairo_status_t read(void* closure, unsigned char* data, unsigned int length) {
    auto* self = static_cast<PngReader*>(closure);
    // cairo asks for an exact number of bytes, so a shorter rest means a truncated PNG and not a
    // normal end.
    if (self->bytes.size() < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, self->bytes.data(), length);
    self->bytes.remove_prefix(length);
    return CAIRO_STATUS_SUCCESS;
  }
};

}  // namespace

void append_slices(const Image& image, double width, std::vector<Slice>& out) {
  std::shared_ptr<cairo_surface_t> picture = image.picture;
  if (!picture) {
    PngReader reader{image.png};
    picture.reset(cairo_image_surface_create_from_png_stream(&PngReader::read, &reader), cairo_surface_destroy);
  }
  // A failed decode gives a surface in an error state, not a null pointer, so this check covers
  // both decoded pictures and those handed in ready-made.
  if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) throw PdfError("Nieprawidłowy obraz PNG w dokumencie");
  double pixels_w = cairo_image_surface_get_width(picture.get());
  double pixels_h = cairo_image_surface_get_height(picture.get());
  // Without a set width one pixel becomes one point, and a missing height follows the picture's
  // proportions. A picture of 400 by 200 pixels with width 100 gets height 50; in a room of 80
  // both shrink to 80 by 40.
  double w = image.width > 0 ? image.width : pixels_w;
  double h = image.height > 0 ? image.height : w * pixels_h / pixels_w;
  if (w > width) {
    h *= width / w;
    w = width;
  }
  double x_offset = align_offset(image.align, width, w);
  bool smooth = image.smooth;
  out.push_back({h,
                 [picture, x_offset, w, h, pixels_w, pixels_h, smooth](cairo_t* cr, double x, double y) {
                   cairo_save(cr);
                   cairo_translate(cr, x + x_offset, y);
                   // After this scaling the user space is measured in picture pixels, so painting
                   // the source at 0, 0 fills exactly w by h points.
                   cairo_scale(cr, w / pixels_w, h / pixels_h);
                   cairo_set_source_surface(cr, picture.get(), 0, 0);
                   // The filter belongs to the source pattern, so it has to be set after
                   // cairo_set_source_surface, which installs a new one.
                   cairo_pattern_set_filter(cairo_get_source(cr), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
                   cairo_paint(cr);
                   cairo_restore(cr);
                 },
                 false});
}

void append_slices(const Drawing& d, double width, std::vector<Slice>& out) {
  // A drawing is not shrunk to the room as an image is; when it is wider, right or centre
  // alignment gives a negative offset.
  double x_offset = align_offset(d.align, width, d.width);
  auto draw = d.draw;
  out.push_back({d.height,
                 [draw, x_offset](cairo_t* cr, double x, double y) {
                   // The save and restore keep colours, transformations and clips set by the
                   // drawing from reaching the slices drawn after it.
                   cairo_save(cr);
                   if (draw) draw(cr, x + x_offset, y);
                   cairo_restore(cr);
                 },
                 false});
}

void append_slices(const Spacer& s, std::vector<Slice>& out) { append_space(s.height, out); }

void append_slices(const CellItem& item, PangoContext* context, double width, std::vector<Slice>& out) {
  if (auto* p = std::get_if<Paragraph>(&item)) append_slices(*p, context, width, out);
  if (auto* s = std::get_if<Spacer>(&item)) append_slices(*s, out);
  if (auto* i = std::get_if<Image>(&item)) append_slices(*i, width, out);
  if (auto* d = std::get_if<Drawing>(&item)) append_slices(*d, width, out);
}

double total_height(const std::vector<Slice>& slices) {
  double h = 0;
  for (const Slice& s : slices) h += s.height;
  return h;
}

}  // namespace pdf
