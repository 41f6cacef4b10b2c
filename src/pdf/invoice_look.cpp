/*
 * Supplies the styles, cells and tables from which the invoice sections are assembled. The style
 * set is built on first use and shared afterwards; the with_ functions take a style by value and
 * return a changed copy, so the shared set stays as built. Labels, titles and column headers come
 * in as plain text and are escaped here, while the body values given to data_table must already be
 * markup. Absent fields vanish because labelled() yields an empty string and join() skips empty
 * pieces.
 */
#include "pdf/invoice_look.h"

#include "invoice/number_text.h"
#include "pdf/fonts.h"
#include "pdf/markup.h"

namespace pdf::invoice_look {
namespace {

// Takes the family from default_font(), so building any style throws PdfError when the font could
// not be loaded.
ParagraphStyle make(double size, double leading, std::string_view colour, bool bold = false,
                    Align align = Align::left) {
  ParagraphStyle s;
  s.font = {default_font().family, size, bold};
  s.leading = leading;
  s.colour = colour_hex(colour);
  s.align = align;
  return s;
}

Styles build_styles() {
  Styles s;
  s.title = make(16, 19, "#1B2A41", true);
  s.title.space_after = 4;
  s.number = make(15, 17, "#111827");
  s.label = make(8, 12, "#4B5563", true);
  s.value = make(9, 11, "#111827");
  s.small = make(8, 10, "#1F2937");
  // Copies small, so small must be complete before this point.
  s.small_bold = with_bold(s.small);
  s.section_title = make(11, 14, "#1F2937", true);
  s.section_title.space_before = 4;
  s.section_title.space_after = 5;
  s.group_header = make(6.5, 8, "#FFFFFF", true);
  s.qr_label = make(6, 12, "#6B7280", false, Align::centre);
  s.ksef_info = make(7, 12, "#374151");
  s.qr_url = make(5.5, 12, "#6B7280");
  s.footer = make(7, 12, "#6B7280", false, Align::right);
  return s;
}

}  // namespace

const Styles& styles() {
  // Initialised under the language's thread-safe static rule. If build_styles() throws, the static
  // stays uninitialised and the next call tries again.
  static const Styles STYLES = build_styles();
  return STYLES;
}

ParagraphStyle with_size(ParagraphStyle s, double size, double leading) {
  s.font.size = size;
  s.leading = leading;
  return s;
}
ParagraphStyle with_align(ParagraphStyle s, Align align) {
  s.align = align;
  return s;
}
ParagraphStyle with_bold(ParagraphStyle s) {
  s.font.bold = true;
  return s;
}
ParagraphStyle with_colour(ParagraphStyle s, Colour colour) {
  s.colour = colour;
  return s;
}

ParagraphStyle on_dark(ParagraphStyle body) { return with_colour(with_bold(std::move(body)), white()); }

std::string trim(std::string_view text) {
  const char* space = " \t\r\n\f\v";
  size_t first = text.find_first_not_of(space);
  // Empty or all-blank text has to leave here, since substr with npos as its start would throw.
  if (first == std::string_view::npos) return "";
  // Both positions are inclusive, hence the + 1: for "  ab " they are 2 and 3, giving a length of
  // 2.
  return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

std::string wrapped(std::string_view value) {
  std::string t = trim(value);
  // Trimming comes first so that a value of nothing but blanks also prints as "-".
  return t.empty() ? "-" : markup::escape(t);
}

// Unparsable text and a genuine zero give the same result, so a caller that must tell them apart
// has to check the text itself.
double number_or_zero(std::string_view value) { return invoice::parse_number(value).value_or(0.0); }

std::string two_decimals(double value) { return invoice::fixed_text(value, 2); }

std::string amount_text(std::string_view value) { return two_decimals(number_or_zero(value)); }

Row row(std::vector<Cell> cells, std::optional<Colour> background) {
  Row r;
  r.cells = std::move(cells);
  r.background = background;
  return r;
}

// Nothing is escaped or trimmed here; the caller escapes the finished text once.
std::string labelled(std::string_view prefix, const std::string& value) {
  return value.empty() ? "" : std::string(prefix) + value;
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (const std::string& p : pieces) {
    if (p.empty()) continue;
    // The separator is added only when something precedes it, so "", "a", "", "b" joined with ", "
    // give "a, b" with no stray commas.
    if (!out.empty()) out += separator;
    out += p;
  }
  return out;
}

std::string join_present(std::initializer_list<std::string> pieces, std::string_view separator) {
  return join(std::vector<std::string>(pieces), separator);
}

void add_section(Blocks& out, std::string_view title, double space) {
  // A space of zero or less adds no Spacer at all, and the heading follows the previous block
  // directly.
  if (space > 0) out.push_back(Spacer{space});
  Paragraph heading{markup::escape(title), styles().section_title};
  heading.keep_with_next = true;
  out.push_back(std::move(heading));
}

TableStyle table_look(double outer_width, std::string_view outer, double grid_width, std::string_view grid,
                      Padding pad, bool striped) {
  TableStyle t;
  t.padding = pad;
  t.outer = {outer_width, colour_hex(outer)};
  t.grid = {grid_width, colour_hex(grid)};
  if (striped) t.row_backgrounds = {white(), colour_hex("#F8FAFC")};
  return t;
}

std::vector<double> widths_cm(std::initializer_list<double> centimetres) {
  std::vector<double> out;
  for (double c : centimetres) out.push_back(cm(c));
  return out;
}

Table info_table(const InfoRows& rows, std::vector<double> widths) {
  Table t;
  t.column_widths = std::move(widths);
  t.style = table_look(0.5, "#D1D5DB", 0.35, "#E5E7EB", padding(6, 5));
  t.style.background = colour_hex("#FAFAFA");
  // Both columns take plain text. Passing a value that is already escaped would print its entities
  // literally.
  for (const auto& [label, value] : rows)
    t.rows.push_back(row({cell(markup::escape(label), styles().small_bold), cell(wrapped(value), styles().small)}));
  return t;
}

Table data_table(const std::vector<Column>& columns, const std::vector<std::vector<std::string>>& rows,
                 const ParagraphStyle& header_style, std::optional<Colour> header_bg, const ParagraphStyle& body_style,
                 TableStyle style) {
  Table t;
  t.style = std::move(style);
  // The count refers to the front of t.rows, so the header row must be pushed before the body
  // rows.
  t.header_rows = 1;
  Row header;
  header.background = header_bg;
  std::vector<ParagraphStyle> body;
  for (const Column& c : columns) {
    t.column_widths.push_back(cm(c.width_cm));
    header.cells.push_back(cell(markup::escape(c.header), with_align(header_style, c.align), 1,
                                c.fit == Fit::wrap ? Fit::wrap : Fit::words));
    // One body style per column is prepared here, so the row loop below can look up alignment by
    // index.
    body.push_back(with_align(body_style, c.align));
  }
  t.rows.push_back(std::move(header));
  for (const auto& values : rows) {
    Row r;
    // Bounded by both sizes: with three columns, a row of five values loses the last two, and a
    // row of two values yields just two cells.
    for (size_t i = 0; i < values.size() && i < body.size(); ++i)
      r.cells.push_back(cell(values[i], body[i], 1, columns[i].fit));
    t.rows.push_back(std::move(r));
  }
  return t;
}

}  // namespace pdf::invoice_look
