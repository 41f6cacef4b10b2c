// The look of the invoice visualisation: its paragraph styles and the small builders every
// section shares (escaped values, amount text, section titles, information and data tables).
#pragma once
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invoice/parsed_invoice.h"
#include "pdf/blocks.h"

namespace pdf::invoice_look {

using Blocks = std::vector<Block>;

struct Styles {
  ParagraphStyle title, number, label, value, small, small_bold, section_title, group_header;
  ParagraphStyle qr_label, ksef_info, qr_url, footer;
};
// Built on the process's font choice the first time it is asked for.
const Styles& styles();

ParagraphStyle with_size(ParagraphStyle s, double size, double leading);
ParagraphStyle with_align(ParagraphStyle s, Align align);
ParagraphStyle with_bold(ParagraphStyle s);
ParagraphStyle with_colour(ParagraphStyle s, Colour colour);
// White bold text of the body style, for headers on a dark background.
ParagraphStyle on_dark(ParagraphStyle body);

std::string trim(std::string_view text);
// The trimmed value escaped, "-" when empty; line feeds stay line breaks.
std::string wrapped(std::string_view value);
// The value as a number ("," read as ".", anything else 0) with two decimals.
std::string amount_text(std::string_view value);
double number_or_zero(std::string_view value);
std::string two_decimals(double value);
// The prefix and the value, or "" when the value is empty.
std::string labelled(std::string_view prefix, const std::string& value);
// The non-empty pieces joined by the separator.
std::string join_present(std::initializer_list<std::string> pieces, std::string_view separator);
std::string join(const std::vector<std::string>& pieces, std::string_view separator);

Row row(std::vector<Cell> cells, std::optional<Colour> background = std::nullopt);

// A vertical space and the section title, which stays with the start of the section.
void add_section(Blocks& out, std::string_view title, double space = cm(0.3));

// Border, grid and padding of a table; striped rows alternate white and #F8FAFC.
TableStyle table_look(double outer_width, std::string_view outer, double grid_width, std::string_view grid,
                      Padding pad, bool striped = false);
std::vector<double> widths_cm(std::initializer_list<double> centimetres);

// (label, value) rows in plain text.
using InfoRows = invoice::TextPairs;
// The two-column information table: bold small labels, wrapped small values.
Table info_table(const InfoRows& rows, std::vector<double> widths = widths_cm({4.4, 11.9}));

struct Column {
  double width_cm = 0;
  std::string header;
  Align align = Align::left;
  Fit fit = Fit::wrap;  // of the body cells; a header breaks only between words when this is not wrap
};
// A table with one repeated header row (plain header texts in header_style on header_bg) and
// body rows of markup in body_style, aligned and fitted per column.
Table data_table(const std::vector<Column>& columns, const std::vector<std::vector<std::string>>& rows,
                 const ParagraphStyle& header_style, std::optional<Colour> header_bg, const ParagraphStyle& body_style,
                 TableStyle style);

}  // namespace pdf::invoice_look
