// The attachment: its data blocks with headings, metadata and tables of any width.
#include <algorithm>

#include "pdf/invoice_sections.h"
#include "pdf/markup.h"

namespace pdf::invoice_sections {
namespace {

using namespace invoice_look;

// The full width that add_table divides equally among the columns: five columns get 3.26 cm each.
constexpr double AVAILABLE_WIDTH_CM = 16.3;

// A missing key or value prints as "-", so an entry with an empty key and the value "A" reads "-:
// A" and no entry is dropped.
void add_meta(Blocks& out, const invoice::TextPairs& meta, const ParagraphStyle& style) {
  for (const auto& [key, value] : meta)
    out.push_back(Paragraph{markup::escape((key.empty() ? "-" : key) + ": " + (value.empty() ? "-" : value)), style});
}

// Pads a short row with empty cells so that the result has exactly the requested number. Texts
// beyond that number would be lost, so the caller must pass a count at least as large as the
// longest row.
Row cells_row(const std::vector<std::string>& texts, size_t columns, const ParagraphStyle& style) {
  Row r;
  for (size_t i = 0; i < columns; ++i) r.cells.push_back(cell(i < texts.size() ? markup::escape(texts[i]) : "", style));
  return r;
}

void add_table(Blocks& out, const invoice::AttachmentTable& table) {
  // The widest of the headers, the sum row and the data rows decides: 3 headers, 2 sums and a row
  // of 5 give 5 columns. This is what keeps cells_row from cutting anything.
  size_t columns = std::max(table.headers.size(), table.suma.size());
  for (const auto& row : table.rows) columns = std::max(columns, row.size());
  // Besides skipping an empty table, this keeps the width division below from dividing by zero.
  if (columns == 0) return;
  ParagraphStyle base = with_size(styles().small, 6.5, 8);
  Table t;
  t.column_widths.assign(columns, cm(AVAILABLE_WIDTH_CM) / static_cast<double>(columns));
  t.style = table_look(0.4, "#94A3B8", 0.25, "#CBD5E1", padding(2, 2));
  // The header has to be pushed before the data rows, as header_rows counts it as the one heading
  // row. Without headers the count keeps its default.
  if (!table.headers.empty()) {
    t.rows.push_back(cells_row(table.headers, columns, on_dark(base)));
    t.rows.back().background = colour_hex("#475569");
    t.header_rows = 1;
  }
  for (const auto& row : table.rows) t.rows.push_back(cells_row(row, columns, base));
  if (!table.suma.empty()) {
    t.rows.push_back(cells_row(table.suma, columns, with_bold(base)));
    t.rows.back().background = colour_hex("#EFF6FF");
  }
  out.push_back(Spacer{cm(0.06)});
  out.push_back(std::move(t));
}

}  // namespace

void add_attachment(const InvoiceContext& c, Blocks& out) {
  if (c.inv.zalacznik.empty()) return;
  const Styles& s = styles();
  add_section(out, "Zalacznik");
  for (const invoice::AttachmentBlock& block : c.inv.zalacznik) {
    if (!block.naglowek.empty()) {
      out.push_back(Spacer{cm(0.1)});
      out.push_back(Paragraph{markup::bold(markup::escape(block.naglowek)), s.small, Fit::wrap, true});
    }
    add_meta(out, block.meta, s.small);
    for (const invoice::AttachmentTable& table : block.tabele) {
      if (!table.opis.empty()) {
        out.push_back(Spacer{cm(0.08)});
        out.push_back(Paragraph{markup::escape(table.opis), s.small, Fit::wrap, true});
      }
      add_meta(out, table.meta, with_size(s.small, 7, 9));
      // A table without columns adds nothing here, but its description and metadata have already
      // been printed.
      add_table(out, table);
    }
  }
}

}  // namespace pdf::invoice_sections
