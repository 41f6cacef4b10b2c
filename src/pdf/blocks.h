// The pieces a flowing document is made of: paragraphs, spacers, images, custom drawings,
// tables (column widths, padding, grid and border, backgrounds, spans, repeated header rows),
// page breaks and groups kept together on one page. Plain records; layout.h lays them out.
#pragma once
#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pdf/style.h"

namespace pdf {

// How a paragraph meets its width. Shrinking scales the style's font (sizes set by markup spans
// stay as they are).
enum class Fit {
  wrap,      // lines break between words, and inside a word only where it does not fit a line alone
  words,     // lines break only between words: the text shrinks until its widest word fits, down to
             // MIN_WORDS_SCALE of its size, and only below that does a word break
  one_line,  // never breaks (amounts, dates): the text shrinks until it fits
};
inline constexpr double MIN_WORDS_SCALE = 0.7;

// Markup text (see markup.h; outside values must go through markup::escape) in a style.
// Wrapping takes time linear in the length of the text, however long its words.
struct Paragraph {
  std::string markup;
  ParagraphStyle style;
  Fit fit = Fit::wrap;
  // A title: it starts a new page rather than stay alone at the foot of one, without the start
  // of what follows it (the first lines of a paragraph or table, a small table whole).
  bool keep_with_next = false;
};

// Vertical space; dropped at the top of a page.
struct Spacer {
  double height = 0;
};

// PNG bytes drawn at width x height points (a height of 0 keeps the picture's proportions;
// a width wider than the room is scaled down). Smooth off keeps pixels sharp (QR codes).
// A picture already in pixels is drawn instead of the PNG bytes, which are then left empty.
struct Image {
  std::string png;
  double width = 0;
  double height = 0;
  Align align = Align::left;
  bool smooth = true;
  std::shared_ptr<cairo_surface_t> picture;
};

// Anything drawn by the caller into a box of width x height points whose top-left corner is (x, y).
struct Drawing {
  double width = 0;
  double height = 0;
  std::function<void(cairo_t*, double x, double y)> draw;
  Align align = Align::left;
};

using CellItem = std::variant<Paragraph, Spacer, Image, Drawing>;

struct Cell {
  std::vector<CellItem> content;
  int span = 1;  // columns taken
  std::optional<Colour> background;
};

struct Row {
  std::vector<Cell> cells;  // fewer cells than columns are filled up with empty ones
  std::optional<Colour> background;
  std::optional<Padding> padding;  // replaces the table's padding for this row
  bool keep_with_next = false;     // a group row: never the last row of a page
};

struct TableStyle {
  Padding padding;
  Line outer;  // the border, drawn around the table's part on every page
  Line grid;   // lines between rows and between cells
  std::optional<Colour> background;
  std::vector<Colour> row_backgrounds;  // cycled over the rows after the header rows
  VAlign valign = VAlign::top;
  Align align = Align::centre;  // the table's place in the frame
};

// A row taller than the room left moves to the next page; a row taller than a whole page is
// split between pages, line by line. A small table (a quarter of a page at most) is never
// split: it starts on the next page when it does not fit the room left.
struct Table {
  std::vector<double> column_widths;  // points
  std::vector<Row> rows;
  int header_rows = 0;  // the first rows, repeated at the top of every page the table reaches
  TableStyle style;
  // With a flexible column, the columns make room for their content that must not break: a
  // column widens to its widest one-line text or word (Fit::one_line, Fit::words cells of one
  // column, with their padding), taking the room from the frame beside the table first, then
  // from the flexible column down to flexible_min_width. Text that still does not fit shrinks.
  std::optional<size_t> flexible_column;
  double flexible_min_width = 0;
};

struct PageBreak {};

struct Block;
// Starts on a new page when the group does not fit the room left but fits an empty page.
struct KeepTogether {
  std::vector<Block> blocks;
  // The group's spacers give way first: when it fits the room left without them, it stays on
  // this page without them rather than moving to the next one.
  bool spacers_give_way = false;
};

struct Block {
  std::variant<Paragraph, Spacer, Image, Drawing, Table, PageBreak, KeepTogether> item;
  template <class T>
  Block(T value) : item(std::move(value)) {}
};

// A cell holding one paragraph of markup.
Cell cell(std::string markup, const ParagraphStyle& style, int span = 1, Fit fit = Fit::wrap);

}  // namespace pdf
