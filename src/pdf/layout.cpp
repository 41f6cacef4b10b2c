/*
 * Turns a list of blocks into PDF bytes by moving one vertical cursor down a series of equal
 * pages. render_document starts render_once, which runs lay_out once or, when the page count is
 * wanted, twice; each run gets a fresh Flow holding the cursor, the page number and whether the
 * page has content yet. Blocks are reduced to slices, which are not cut, so a page break falls
 * between two slices. Measuring and placing share the same slice and row helpers, and the counting
 * run skips only the drawing, so both runs break pages alike.
 */
#include "pdf/layout.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>

#include "pdf/paragraph_cache.h"
#include "pdf/pdf_error.h"
#include "pdf/slices.h"

namespace pdf {
namespace {

// Tolerance in points for the fit tests: heights are sums of doubles, and without it a block that
// exactly fills the room could be sent to the next page by a rounding error.
constexpr double EPS = 0.01;

// Joins several lambdas into one visitor for std::visit. A lambda naming the exact block type wins
// over a generic one taking const auto&, which therefore acts as the default case.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// The width covers the columns the cell spans and includes the padding; the slices were laid out
// for the width left inside it.
struct PreparedCell {
  double x = 0, width = 0;  // relative to the table's left edge
  std::vector<Slice> slices;
  std::optional<Colour> background;
};

// A row ready to measure and draw. One padding serves all its cells, and the background is already
// chosen between row, stripe and table.
struct PreparedRow {
  std::vector<PreparedCell> cells;
  Padding pad;
  std::optional<Colour> background;
};

// The tallest cell sets the height: contents of 12 and 30 with padding 4 above and 4 below give
// 38. A row without slices still takes its padding.
double row_height(const PreparedRow& r) {
  double content = 0;
  for (const PreparedCell& c : r.cells) content = std::max(content, total_height(c.slices));
  return content + r.pad.top + r.pad.bottom;
}

// Tells place_table whether a split took anything and whether anything is left of the row.
bool is_empty(const PreparedRow& r) {
  return std::all_of(r.cells.begin(), r.cells.end(), [](const PreparedCell& c) { return c.slices.empty(); });
}

// Moves off the front of every cell the slices that fit in `room`; with force and nothing
// fitting anywhere, one slice per cell is moved anyway so that the layout always advances.
PreparedRow take_fitting(PreparedRow& row, double room, bool force) {
  // The part taken keeps the row's padding and background, so both halves of a split row look like
  // full rows and each pays for its own padding.
  PreparedRow head{{}, row.pad, row.background};
  for (PreparedCell& c : row.cells) {
    PreparedCell part{c.x, c.width, {}, c.background};
    double used = 0;
    // Each cell is cut on its own: slices of 10, 10 and 10 with room for 25 give n = 2 and leave
    // one behind.
    size_t n = 0;
    while (n < c.slices.size() && used + c.slices[n].height <= room + EPS) used += c.slices[n++].height;
    part.slices.assign(std::make_move_iterator(c.slices.begin()), std::make_move_iterator(c.slices.begin() + n));
    c.slices.erase(c.slices.begin(), c.slices.begin() + static_cast<long>(n));
    head.cells.push_back(std::move(part));
  }
  // On a page that holds just the repeated header, another page would offer no more room, so a
  // slice taller than the page is let through rather than asking for new pages forever.
  if (force && is_empty(head)) {
    for (size_t k = 0; k < row.cells.size(); ++k) {
      auto& rest = row.cells[k].slices;
      if (rest.empty()) continue;
      head.cells[k].slices.push_back(std::move(rest.front()));
      rest.erase(rest.begin());
    }
  }
  // The continuation must not open with a gap, so leading spaces are dropped. A cell left with
  // spaces alone becomes empty, which lets the caller see that the row is finished.
  for (PreparedCell& c : row.cells) {
    auto first_content = std::find_if(c.slices.begin(), c.slices.end(), [](const Slice& s) { return !s.space; });
    c.slices.erase(c.slices.begin(), first_content);
  }
  return head;
}

// One run over the document. While a page has no content the cursor stays at the top margin,
// because leading spaces are skipped; the decisions below rely on content_ to know that a new page
// would gain nothing.
class Flow {
 public:
  // Without drawing only the pages are counted: the places come out the same, nothing is drawn.
  Flow(PdfSurface& surface, ParagraphCache& paragraphs, const DocumentSetup& setup, int page_count, bool draws)
      : surface_(surface), paragraphs_(paragraphs), setup_(setup), canvas_(surface), count_(page_count),
        draws_(draws), y_(setup.margins.top) {}

  // The blocks in order; a title that would stand alone at the foot of the page without the
  // start of what follows it moves to the next page first.
  void place_all(const std::vector<Block>& blocks) {
    for (size_t i = 0; i < blocks.size(); ++i) {
      const auto* title = std::get_if<Paragraph>(&blocks[i].item);
      if (title && title->keep_with_next && content_) {
        // With 40 points of room, a title of 20 and a lead of 30 need 50, so the title moves. If
        // the two would not fit on an empty page either, moving gains nothing and the title stays.
        double need = measure(blocks[i]) + lead_height(blocks, i + 1);
        if (need > room() + EPS && need <= frame_height() + EPS) next_page();
      }
      place(blocks[i]);
    }
  }

  void place(const Block& block) {
    std::visit(Overload{
                   [&](const Paragraph& p) { place_simple(p); },
                   [&](const Spacer& s) { place_simple(s); },
                   [&](const Image& i) { place_simple(i); },
                   [&](const Drawing& d) { place_simple(d); },
                   [&](const Table& t) { place_table(t); },
                   [&](const PageBreak&) {
                     // A break on a page still without content does nothing, so repeated breaks
                     // leave no blank pages.
                     if (content_) next_page();
                   },
                   [&](const KeepTogether& k) { place_together(k); },
               },
               block.item);
  }

  // Tries three things in order: place the group here without its spacers if that alone makes it
  // fit, move it whole to a new page, or let it flow from here and break where it must because it
  // is taller than a page.
  void place_together(const KeepTogether& k) {
    double h = 0, spaces = 0;
    for (const Block& b : k.blocks) {
      const double m = measure(b);
      h += m;
      // Counts the group's direct spacers; those inside a nested group remain part of the height
      // that cannot give way.
      if (std::holds_alternative<Spacer>(b.item)) spaces += m;
    }
    // With a height of 120, spacers of 30 and room for 95, the remaining 90 fit, so the group
    // stays on this page without its spacers.
    if (content_ && h > room() + EPS && k.spacers_give_way && h - spaces <= room() + EPS) {
      std::vector<Block> tight;
      for (const Block& b : k.blocks)
        if (!std::holds_alternative<Spacer>(b.item)) tight.push_back(b);
      place_all(tight);
      return;
    }
    if (content_ && h > room() + EPS && h <= frame_height() + EPS) {
      // Must be recorded before next_page, which changes the page number, the room and the spacer
      // total. The shortfall is positive here, since a group that fits without spacers has already
      // returned above.
      if (k.spacers_give_way) moved_group = MovedGroup{page_, h - spaces - room(), spacers_on_page_};
      next_page();
    }
    place_all(k.blocks);
  }

  // A group with spacers_give_way that went to the next page: from which page, how much room
  // it lacked there even without its own spacers, and the spacers that page had above it.
  struct MovedGroup {
    int from_page = 0;
    double shortfall = 0;
    double spacers_above = 0;
  };
  // Each later move overwrites the earlier one, so after the run this describes the last such
  // group.
  std::optional<MovedGroup> moved_group;

  // Ends the last page; returns the number of pages.
  int finish() {
    // The last page gets its callback here but no show_page; finishing the surface writes that
    // page out.
    end_page();
    return page_;
  }

 private:
  double top() const { return setup_.margins.top; }
  double bottom() const { return setup_.page_height - setup_.margins.bottom; }
  double left() const { return setup_.margins.left; }
  double frame_width() const { return setup_.page_width - setup_.margins.left - setup_.margins.right; }
  double frame_height() const { return bottom() - top(); }
  // Coordinates grow downwards. The result can be negative after a slice taller than the frame was
  // placed on an empty page.
  double room() const { return bottom() - y_; }

  void end_page() {
    if (!draws_ || !setup_.on_page) return;
    // Saving and restoring the cairo state keeps colours, clips or transforms set by the callback
    // from leaking into the next page.
    cairo_save(surface_.cr());
    setup_.on_page(canvas_, PageInfo{page_, count_});
    cairo_restore(surface_.cr());
  }

  void next_page() {
    // The callback has to run first, while page_ still names the page being closed and the surface
    // has not moved on.
    end_page();
    if (draws_) surface_.show_page();
    ++page_;
    y_ = top();
    content_ = false;
    spacers_on_page_ = 0;
  }

  // The spacer scale is applied here, so measure and place_simple see the same height for a
  // spacer. Paragraphs go through the cache because they are requested repeatedly at the same
  // width.
  template <class Item>
  std::vector<Slice> slices_of(const Item& item, double width) {
    std::vector<Slice> out;
    if constexpr (std::is_same_v<Item, Paragraph>)
      paragraphs_.append_slices(item, surface_.pango(), width, out);
    else if constexpr (std::is_same_v<Item, Spacer>)
      append_slices(Spacer{item.height * setup_.spacer_scale}, out);
    else
      append_slices(item, width, out);
    return out;
  }

  template <class Item>
  void place_simple(const Item& item) {
    for (const Slice& s : slices_of(item, frame_width())) {
      if (s.space && !content_) continue;
      // The content_ test lets a slice taller than the frame run over the edge of an empty page;
      // breaking again would never find room for it.
      if (content_ && y_ + s.height > bottom() + EPS) {
        next_page();
        // A space that reaches the foot of the page is used up by the break and does not push down
        // the next page's content.
        if (s.space) continue;
      }
      if (s.draw && draws_) s.draw(surface_.cr(), left(), y_);
      y_ += s.height;
      if (!s.space) content_ = true;
      // Counts just the spacers really placed. Those dropped at a page edge take no room, so
      // shortening them later would free none.
      if constexpr (std::is_same_v<Item, Spacer>) spacers_on_page_ += s.height;
    }
  }

  // How much of the blocks from `i` on must follow a title on its page: spacing, then the
  // first line of a paragraph, or the header and first row of a table (a small table whole).
  double lead_height(const std::vector<Block>& blocks, size_t i) {
    if (i >= blocks.size()) return 0;
    return std::visit(Overload{
                          [&](const Spacer& s) { return s.height + lead_height(blocks, i + 1); },
                          [&](const Paragraph& p) {
                            std::vector<Slice> slices = slices_of(p, frame_width());
                            double h = 0;
                            for (const Slice& slice : slices) {
                              // Space before the text counts too: a space of 6 followed by lines
                              // of 12 and 12 gives 18.
                              h += slice.height;
                              if (!slice.space) break;
                            }
                            return h;
                          },
                          [&](const Table& t) {
                            if (auto whole = small_table_height(t)) return *whole;
                            Table start = t;
                            // Keeps the header and one body row, so a long table need not be
                            // prepared in full just to place the title above it.
                            start.rows.resize(std::min(t.rows.size(), static_cast<size_t>(std::max(0, t.header_rows)) + 1));
                            // The widths come from the full table, not the shortened copy, so
                            // these rows wrap as they will when drawn.
                            std::vector<PreparedRow> rows = prepare_rows(start, fitted_widths(t));
                            return first_part_height(rows, std::min(rows.size(), static_cast<size_t>(std::max(0, t.header_rows))));
                          },
                          [&](const PageBreak&) { return 0.0; },
                          [&](const auto&) { return measure(blocks[i]); },
                      },
                      blocks[i].item);
  }

  // The height of a table small enough to be kept whole (a quarter of the frame at most).
  std::optional<double> small_table_height(const Table& t) {
    // Rows are at least a few points high: a long table is never small, and is not measured.
    if (t.rows.size() > 24) return std::nullopt;
    double h = 0;
    for (const PreparedRow& r : prepare_rows(t, fitted_widths(t))) h += row_height(r);
    if (h > frame_height() / 4 + EPS) return std::nullopt;
    return h;
  }

  // The header rows and the first line of the first body row: what a page must hold for a table to start on it.
  static double first_part_height(const std::vector<PreparedRow>& rows, size_t headers) {
    // A header of 20 and a body row whose first lines are 12 and 14 high, with padding 3 and 3,
    // need 20 + 14 + 6 = 40. A table with nothing but headers needs just those.
    double need = 0;
    for (size_t i = 0; i < headers && i < rows.size(); ++i) need += row_height(rows[i]);
    if (headers < rows.size()) {
      const PreparedRow& first = rows[headers];
      double line = 0;
      for (const PreparedCell& c : first.cells)
        if (!c.slices.empty()) line = std::max(line, c.slices.front().height);
      need += line + first.pad.top + first.pad.bottom;
    }
    return need;
  }

  // The height a block takes with no page break inside it; groups add up their members
  // recursively.
  double measure(const Block& block) {
    return std::visit(Overload{
                          [&](const Table& t) {
                            double h = 0;
                            for (const PreparedRow& r : prepare_rows(t, fitted_widths(t))) h += row_height(r);
                            return h;
                          },
                          [&](const PageBreak&) { return 0.0; },
                          [&](const KeepTogether& k) {
                            double h = 0;
                            for (const Block& b : k.blocks) h += measure(b);
                            return h;
                          },
                          [&](const auto& item) { return total_height(slices_of(item, frame_width())); },
                      },
                      block.item);
  }

  // The column widths after the flexible column (if any) made room for what must not break;
  // worked out once per table.
  const std::vector<double>& fitted_widths(const Table& t) {
    // Entries of a std::map do not move when others are added, so the returned reference stays
    // valid while further tables are measured.
    auto known = fitted_.find(&t);
    if (known == fitted_.end()) known = fitted_.emplace(&t, fit_columns(t)).first;
    return known->second;
  }

  // Finds how wide each fixed column must be for its longest unbreakable text, then pays for the
  // growth from three sources in turn: free width beside the table, the flexible column down to
  // its minimum, and last the widened columns themselves.
  std::vector<double> fit_columns(const Table& t) {
    std::vector<double> widths = t.column_widths;
    // Without a usable flexible column the widths stay exactly as given.
    if (!t.flexible_column || *t.flexible_column >= widths.size()) return widths;
    const size_t flexible = *t.flexible_column;
    std::vector<double> need(widths.size(), 0);
    for (const Row& row : t.rows) {
      const Padding pad = row.padding.value_or(t.style.padding);
      size_t col = 0;
      for (const Cell& c : row.cells) {
        // Text in a spanning cell does not say which of its columns should grow, so it is left
        // out. The flexible column is the one that gives, so its own needs are not measured.
        if (c.span == 1 && col < widths.size() && col != flexible)
          for (const CellItem& item : c.content)
            if (auto* p = std::get_if<Paragraph>(&item))
              need[col] = std::max(need[col], paragraphs_.unbreakable_width(*p, surface_.pango()) + pad.left + pad.right);
        col += static_cast<size_t>(std::max(1, c.span));
      }
    }
    std::vector<double> fitted = widths;
    double growth = 0;
    for (size_t k = 0; k < widths.size(); ++k) {
      if (k == flexible || need[k] <= widths[k]) continue;
      fitted[k] = need[k];
      growth += need[k] - widths[k];
    }
    if (growth <= 0) return widths;
    // Take widths of 100 (flexible), 50 and 50 in a frame of 210, with both fixed columns needing
    // 70. Growth is 40, the 10 beside the table cover part of it, and an excess of 30 remains.
    double beside = frame_width() - std::accumulate(widths.begin(), widths.end(), 0.0);
    double excess = growth - std::max(0.0, beside);
    if (excess > 0) {
      double given = std::min(excess, std::max(0.0, widths[flexible] - t.flexible_min_width));
      fitted[flexible] -= given;
      excess -= given;
    }
    if (excess > 0) {  // what still does not fit: every widened column gives back its share, the text shrinks
      // Continuing with a flexible minimum of 80: that column gives 20, so 10 are still missing
      // and kept is 30 / 40 = 0.75. The fixed columns become 65 each, and 80 + 65 + 65 fills the
      // 210. Growth is above zero here, so the division is sound.
      double kept = std::max(0.0, (growth - excess) / growth);
      for (size_t k = 0; k < widths.size(); ++k)
        if (k != flexible) fitted[k] = widths[k] + (fitted[k] - widths[k]) * kept;
    }
    return fitted;
  }

  // Lays out each cell's content for its inner width. Cells take columns from left to right, and a
  // row needing more columns than the table has throws PdfError.
  std::vector<PreparedRow> prepare_rows(const Table& t, const std::vector<double>& widths) {
    // Left edges as running sums: widths of 100 and 50 give 0, 100 and 150. The extra last entry
    // is the right edge needed by a cell that ends in the last column.
    std::vector<double> xs(widths.size() + 1, 0);
    std::partial_sum(widths.begin(), widths.end(), xs.begin() + 1);
    std::vector<PreparedRow> rows;
    for (size_t i = 0; i < t.rows.size(); ++i) {
      const Row& row = t.rows[i];
      PreparedRow pr{{}, row.padding.value_or(t.style.padding), row.background};
      bool body = static_cast<int>(i) >= t.header_rows;
      // The row's own background comes first, then the body stripes, then the table's. Stripes
      // count from the first body row: with one header row and two colours, rows 1, 2 and 3 take
      // colours 0, 1 and 0.
      if (!pr.background && body && !t.style.row_backgrounds.empty())
        pr.background = t.style.row_backgrounds[(i - t.header_rows) % t.style.row_backgrounds.size()];
      if (!pr.background) pr.background = t.style.background;
      size_t col = 0;
      for (const Cell& c : row.cells) {
        size_t span = static_cast<size_t>(std::max(1, c.span));
        if (col + span > widths.size()) throw PdfError("Wiersz tabeli ma więcej komórek niż tabela kolumn");
        PreparedCell pc{xs[col], xs[col + span] - xs[col], {}, c.background};
        double inner = pc.width - pr.pad.left - pr.pad.right;
        for (const CellItem& item : c.content) paragraphs_.append_slices(item, surface_.pango(), inner, pc.slices);
        pr.cells.push_back(std::move(pc));
        col += span;
      }
      // A short row is filled up with empty cells so that its vertical grid lines still reach
      // across the table.
      for (; col < widths.size(); ++col) pr.cells.push_back({xs[col], widths[col], {}, {}});
      rows.push_back(std::move(pr));
    }
    return rows;
  }

  struct TableGeometry {
    double x = 0, width = 0;
    const TableStyle* style = nullptr;
  };

  void fill(double x, double y, double w, double h, Colour c) {
    cairo_t* cr = surface_.cr();
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
  }

  // The cursor moves in the counting run too; only the drawing is conditional, which keeps page
  // breaks equal in both runs.
  void draw_row(const TableGeometry& g, const PreparedRow& r, bool first_in_part) {
    double h = row_height(r);
    if (draws_) draw_cells(g, r, h, first_in_part);
    y_ += h;
    content_ = true;
  }

  // Paints from back to front: row background, cell backgrounds, content, then grid lines, so no
  // fill of this row covers its text or lines.
  void draw_cells(const TableGeometry& g, const PreparedRow& r, double h, bool first_in_part) {
    if (r.background) fill(g.x, y_, g.width, h, *r.background);
    for (const PreparedCell& c : r.cells)
      if (c.background) fill(g.x + c.x, y_, c.width, h, *c.background);
    for (const PreparedCell& c : r.cells) {
      double cy = y_ + r.pad.top;
      // Centres within the padding: a row of 40 with padding 5 and 5 and content of 10 starts the
      // content 10 lower.
      if (g.style->valign == VAlign::middle) cy += (h - r.pad.top - r.pad.bottom - total_height(c.slices)) / 2;
      for (const Slice& s : c.slices) {
        if (s.draw) s.draw(surface_.cr(), g.x + c.x + r.pad.left, cy);
        cy += s.height;
      }
    }
    // Only inner lines are drawn here. The outer edges of a part belong to end_part, hence no line
    // above its first row and none left of the first cell.
    if (!first_in_part) canvas_.line(g.x, y_, g.x + g.width, y_, g.style->grid);
    for (size_t k = 1; k < r.cells.size(); ++k)
      canvas_.line(g.x + r.cells[k].x, y_, g.x + r.cells[k].x, y_ + h, g.style->grid);
  }

  // Places a table in parts, one per page, each with its own outer frame and the header repeated
  // on top. Rows stay whole where a page can hold them and are split by slices otherwise.
  void place_table(const Table& t) {
    if (t.column_widths.empty() || t.rows.empty()) return;
    if (content_) {
      auto whole = small_table_height(t);
      if (whole && *whole > room() + EPS) next_page();
    }
    const std::vector<double> widths = fitted_widths(t);
    std::vector<PreparedRow> rows = prepare_rows(t, widths);
    double width = std::accumulate(widths.begin(), widths.end(), 0.0);
    TableGeometry g{left() + std::max(0.0, align_offset(t.style.align, frame_width(), width)), width, &t.style};
    size_t headers = std::min(rows.size(), static_cast<size_t>(std::max(0, t.header_rows)));
    double header_height = 0;
    for (size_t i = 0; i < headers; ++i) header_height += row_height(rows[i]);

    double part_top = 0;
    bool first_in_part = true;
    bool only_header = false;  // the page holds nothing but this table's header so far
    auto start_part = [&] {
      part_top = y_;
      first_in_part = true;
      // Read before the header is drawn, because draw_row sets content_ and would hide whether
      // anything stood above the table.
      only_header = !content_;
      for (size_t i = 0; i < headers; ++i) {
        draw_row(g, rows[i], first_in_part);
        first_in_part = false;
      }
    };
    auto end_part = [&] {
      if (draws_ && y_ > part_top) canvas_.rect(g.x, part_top, g.width, y_ - part_top, std::nullopt, t.style.outer);
    };
    auto break_page = [&] {
      end_part();
      next_page();
      start_part();
    };

    // The header is not left alone at the foot of a page: it starts where its first line of body fits.
    double first_need = first_part_height(rows, headers);
    if (content_ && first_need > room() + EPS) next_page();
    start_part();

    for (size_t i = headers; i < rows.size(); ++i) {
      PreparedRow& row = rows[i];
      // A group row goes to the next page with the first line of the row after it.
      if (t.rows[i].keep_with_next && i + 1 < rows.size() && !only_header) {
        // Treating the group row as the header of a two-row table gives its full height plus the
        // first line of the next row.
        std::vector<PreparedRow> pair = {rows[i], rows[i + 1]};
        if (first_part_height(pair, 1) > room() + EPS) break_page();
      }
      while (true) {
        double h = row_height(row);
        if (h <= room() + EPS) {
          draw_row(g, row, first_in_part);
          first_in_part = false;
          only_header = false;
          break;
        }
        // The row would fit whole below the header of a fresh page, so it moves instead of being
        // split.
        if (!only_header && h <= frame_height() - header_height + EPS) {
          break_page();
          continue;
        }
        // The padding is taken off first because the part is drawn with padding of its own.
        // Forcing is limited to a page with just the header, where waiting for more room is
        // pointless.
        PreparedRow head = take_fitting(row, room() - row.pad.top - row.pad.bottom, only_header);
        // Not even one slice fitted under the earlier content, so the row is tried again on a new
        // page.
        if (is_empty(head)) {
          break_page();
          continue;
        }
        draw_row(g, head, first_in_part);
        first_in_part = false;
        if (is_empty(row)) break;
        break_page();
      }
    }
    end_part();
  }

  PdfSurface& surface_;
  ParagraphCache& paragraphs_;
  const DocumentSetup& setup_;
  std::map<const Table*, std::vector<double>> fitted_;
  PageCanvas canvas_;
  int page_ = 1;
  int count_;
  bool draws_;
  // The next free position, measured in points from the top edge of the page.
  double y_;
  bool content_ = false;
  double spacers_on_page_ = 0;
};

struct LaidOut {
  int pages = 0;
  std::optional<Flow::MovedGroup> moved_group;
};

LaidOut lay_out(PdfSurface& surface, ParagraphCache& paragraphs, const std::vector<Block>& blocks,
                const DocumentSetup& setup, int page_count, bool draws) {
  Flow flow(surface, paragraphs, setup, page_count, draws);
  // The blocks must be placed before finish, which closes the last page and reports its number as
  // the page count.
  flow.place_all(blocks);
  const int pages = flow.finish();
  return {pages, flow.moved_group};
}

std::string render_once(ParagraphCache& paragraphs, const std::vector<Block>& blocks, const DocumentSetup& setup,
                        LaidOut* laid_out) {
  int count = 0;
  if (setup.count_pages) {
    // Even a run that only counts needs a real surface, since text is measured with its pango
    // context; its bytes are discarded.
    PdfSurface counting(setup.page_width, setup.page_height, true);
    count = lay_out(counting, paragraphs, blocks, setup, 0, false).pages;
    counting.finish();
  }
  PdfSurface surface(setup.page_width, setup.page_height);
  LaidOut result = lay_out(surface, paragraphs, blocks, setup, count, true);
  if (laid_out) *laid_out = result;
  return surface.finish();
}

}  // namespace

std::string render_document(const std::vector<Block>& blocks, const DocumentSetup& setup) {
  ParagraphCache paragraphs;
  LaidOut first;
  std::string pdf = render_once(paragraphs, blocks, setup, &first);
  const auto& moved = first.moved_group;
  // A second attempt is worthwhile only when the group caused the move from page one to page two
  // and the spacers above it exceed the missing room.
  if (first.pages != 2 || !moved || moved->from_page != 1 || moved->spacers_above <= moved->shortfall) return pdf;
  // Shorter spacers on the first page make room for the group, and move nothing else down.
  DocumentSetup tighter = setup;
  // With spacers of 50 and a shortfall of 9 the factor is (50 - 9 - 1) / 50 = 0.8, which frees 10
  // points, one more than is missing. The shortfall leaves out the group's own spacers because
  // place_together can drop them.
  tighter.spacer_scale = setup.spacer_scale * (moved->spacers_above - moved->shortfall - 1.0) / moved->spacers_above;
  // Spacers that exceed the shortfall by less than one point cannot also cover the extra point, so
  // the first result stands.
  if (tighter.spacer_scale < 0) return pdf;
  LaidOut second;
  std::string compact = render_once(paragraphs, blocks, tighter, &second);
  return second.pages == 1 ? compact : pdf;
}

}  // namespace pdf
