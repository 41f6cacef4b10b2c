// Pango layouts for the PDF component: text cleaned for pango, a layout made for a font,
// markup set on it (checked), the line height and the measured size in points.
#pragma once
#include <string>
#include <string_view>

#include "pdf/handles.h"
#include "pdf/style.h"

namespace pdf {

// Valid UTF-8 without the control characters pango refuses; line breaks become "\n"
// (or spaces when keep_breaks is false, for single-line text).
std::string clean_text(std::string_view text, bool keep_breaks);

LayoutPtr make_layout(PangoContext* context, const FontSpec& font);
// Throws PdfError when the markup does not parse, instead of printing nothing.
void set_markup(PangoLayout* layout, const std::string& markup);
// Every line of the layout gets this height in points.
void set_line_height(PangoLayout* layout, double points);
// A word broken at the end of a line gets no "-" added: in a number or an account a hyphen
// would read as part of the value.
void no_inserted_hyphens(PangoLayout* layout);
// Logical width of the layout's text in points.
double layout_width(PangoLayout* layout);

}  // namespace pdf
