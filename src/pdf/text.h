// Pango layouts for the PDF component: text cleaned for pango, a layout made for a font,
// markup set on it (checked), the line height and the measured size in points.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "pdf/handles.h"
#include "pdf/style.h"

namespace pdf {

// Valid UTF-8 without the control characters pango refuses; line breaks become "\n"
// (or spaces when keep_breaks is false, for single-line text).
std::string clean_text(std::string_view text, bool keep_breaks);

LayoutPtr make_layout(PangoContext* context, const FontSpec& font);
// Sets the markup, parsed once, with whole-text attributes under its own: every line
// `line_height` points high (0 keeps the font's line height), and no "-" added to a word broken
// at the end of a line (in a number or an account a hyphen would read as part of the value).
// Throws PdfError when the markup does not parse, instead of printing nothing.
void set_markup(PangoLayout* layout, const std::string& markup, double line_height = 0);
// Logical width of the layout's text in points.
double layout_width(PangoLayout* layout);

// Markup with a break chance (a zero-width space) after every character of each run without
// white space longer than `longest_run` characters. Pango breaks such runs character by
// character anyway, but in time that grows with the square of the run's length; with the
// chances in place the same lines come in linear time. Tags and entities stay whole.
std::string with_break_chances(std::string_view markup, size_t longest_run = 256);

// Long markup cut into pieces of about `piece_bytes` that can be laid out one after the other:
// pango's line breaking grows faster than the length of one paragraph, so a very long one is
// broken in pieces, each ending at a line feed or a space when there is one near, else between
// two characters. Tags open at a cut are closed at the end of one piece and opened again at the
// start of the next. Markup up to twice the size stays one piece.
std::vector<std::string> markup_pieces(std::string_view markup, size_t piece_bytes = 4096);

}  // namespace pdf
