/*
 * Measures, trims, wraps and draws plain text through pango layouts, and draws lines and
 * rectangles straight with cairo. Text passes through clean_text, then to a layout kept for its
 * font; trimming and wrapping rest on text_width, which remembers the widths of short texts. The
 * layouts are shared state: each measurement replaces the text its font's layout holds, so code
 * that reads from a layout must measure its own text last.
 */
#include "pdf/canvas.h"

#include "pdf/text.h"

namespace pdf {
namespace {

constexpr std::string_view ELLIPSIS = "...";

// Keys both the layouts and the cached widths: a further font property that changes the look must
// join it, or two fonts would share entries.
std::string font_key(const FontSpec& font) {
  return font.family + '\n' + std::to_string(font.size) + (font.bold ? "b" : "r");
}

// Longer texts are measured each time; when the cache reaches its count it is emptied whole.
constexpr size_t CACHED_TEXT_BYTES = 96;
constexpr size_t CACHED_TEXTS = 20000;

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!current.empty()) words.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before reuse.
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

void set_source(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

}  // namespace

// Entries are not removed, so the pointer stays valid as long as the canvas.
PangoLayout* PageCanvas::layout_for(const FontSpec& font) {
  std::string key = font_key(font);
  auto it = layouts_.find(key);
  if (it == layouts_.end()) it = layouts_.emplace(key, make_layout(surface_.pango(), font)).first;
  return it->second.get();
}

double PageCanvas::measure(std::string_view clean, const FontSpec& font) {
  PangoLayout* layout = layout_for(font);
  pango_layout_set_text(layout, clean.data(), static_cast<int>(clean.size()));
  return layout_width(layout);
}

double PageCanvas::text_width(std::string_view text, const FontSpec& font) {
  std::string clean = clean_text(text, false);
  if (clean.size() > CACHED_TEXT_BYTES) return measure(clean, font);
  std::string key = font_key(font) + '\0' + clean;
  auto it = widths_.find(key);
  if (it != widths_.end()) return it->second;
  if (widths_.size() >= CACHED_TEXTS) widths_.clear();
  double width = measure(clean, font);
  widths_.emplace(std::move(key), width);
  return width;
}

void PageCanvas::draw_text(double x, double baseline, std::string_view text, const FontSpec& font, Align align,
                           Colour colour) {
  std::string clean = clean_text(text, false);
  // Not text_width: a cached width would leave some other text on the layout, and that would be
  // drawn.
  double width = measure(clean, font);  // leaves the text set on the layout
  PangoLayout* layout = layout_for(font);
  if (align == Align::right) x -= width;
  if (align == Align::centre) x -= width / 2;
  cairo_t* c = cr();
  set_source(c, colour);
  // Pango places a layout by its top-left corner, so the baseline's depth is subtracted: 9216
  // units are 9 points, and a baseline at 100 puts the top at 91.
  cairo_move_to(c, x, baseline - static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE);
  pango_cairo_show_layout(c, layout);
}

std::string PageCanvas::trim_to_width(std::string_view text, const FontSpec& font, double width,
                                      std::string_view ellipsis) {
  std::string clean = clean_text(text, false);
  if (text_width(clean, font) <= width) return clean;
  double room = width - text_width(ellipsis, font);
  if (room <= 0) return std::string(ellipsis);
  // Start from the character under the room's right edge, then step back while still too wide.
  PangoLayout* layout = layout_for(font);
  // The calls above may have hit the cache or set the ellipsis on this same layout, so the text is
  // set again before the position lookup.
  measure(clean, font);
  int index = 0, trailing = 0;
  // `index` is the byte where the character under the edge starts, so the head leaves that
  // character out.
  pango_layout_xy_to_index(layout, static_cast<int>(room * PANGO_SCALE), 0, &index, &trailing);
  std::string head = clean.substr(0, static_cast<size_t>(index));
  while (!head.empty()) {
    std::string candidate = head + std::string(ellipsis);
    if (text_width(candidate, font) <= width) return candidate;
    const char* start = head.c_str();
    // Steps back a whole UTF-8 character, so a multi-byte letter is not cut in half.
    head.resize(static_cast<size_t>(g_utf8_find_prev_char(start, start + head.size()) - start));
  }
  return std::string(ellipsis);
}

std::vector<std::string> PageCanvas::wrap_to_width(std::string_view text, const FontSpec& font, double width,
                                                   size_t max_lines) {
  std::vector<std::string> words = split_words(clean_text(text, false));
  std::vector<std::string> lines;
  std::string current;
  size_t first_word_of_current = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    // With max_lines 2 and words a b c d, where "a b" fits but "a b c" does not, the first line is
    // "a b"; at c one line is done, so "c d" is joined from first_word_of_current and trimmed.
    if (max_lines > 0 && lines.size() + 1 == max_lines) {
      // The last allowed line: every remaining word, trimmed.
      std::string rest;
      for (size_t j = first_word_of_current; j < words.size(); ++j) rest += (rest.empty() ? "" : " ") + words[j];
      lines.push_back(trim_to_width(rest, font, width));
      return lines;
    }
    std::string candidate = current.empty() ? words[i] : current + " " + words[i];
    if (text_width(candidate, font) <= width) {
      current = std::move(candidate);
      continue;
    }
    if (!current.empty()) {
      lines.push_back(std::move(current));
      current.clear();
      first_word_of_current = i;
      // `current` held at least one word, so i is 1 or more and can't wrap below zero.
      --i;  // the word is tried again at the start of the next line
      continue;
    }
    // Reached only with `current` empty: the word alone is too wide, and it takes a whole line.
    lines.push_back(trim_to_width(words[i], font, width));
    first_word_of_current = i + 1;
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

void PageCanvas::line(double x1, double y1, double x2, double y2, const Line& stroke) {
  if (stroke.width <= 0) return;
  cairo_t* c = cr();
  set_source(c, stroke.colour);
  cairo_set_line_width(c, stroke.width);
  cairo_move_to(c, x1, y1);
  cairo_line_to(c, x2, y2);
  cairo_stroke(c);
}

// The fill comes first because the stroke straddles the edge and its inner half would be covered.
// cairo_fill clears the path, so the rectangle is added again.
void PageCanvas::rect(double x, double y, double width, double height, std::optional<Colour> fill, const Line& stroke) {
  cairo_t* c = cr();
  if (fill) {
    set_source(c, *fill);
    cairo_rectangle(c, x, y, width, height);
    cairo_fill(c);
  }
  if (stroke.width > 0) {
    set_source(c, stroke.colour);
    cairo_set_line_width(c, stroke.width);
    cairo_rectangle(c, x, y, width, height);
    cairo_stroke(c);
  }
}

// With n = 5, "abcdef" becomes "abcd...", which is longer than n; n = 0 gives "..." for any
// non-empty text, without n - 1 wrapping round.
std::string shorten_to_chars(std::string_view text, size_t n) {
  std::string clean = clean_text(text, false);
  if (static_cast<size_t>(g_utf8_strlen(clean.c_str(), -1)) <= n) return clean;
  const char* start = clean.c_str();
  const char* cut = g_utf8_offset_to_pointer(start, static_cast<glong>(n > 0 ? n - 1 : 0));
  return std::string(start, cut) + std::string(ELLIPSIS);
}

}  // namespace pdf
