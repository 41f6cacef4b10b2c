/*
 * Builds Pango markup strings; escape is for raw text, while bold and span insert their argument
 * unchanged and so need it escaped beforehand.
 */
#include "pdf/markup.h"

#include <cstdio>

#include "pdf/handles.h"
#include "pdf/text.h"

namespace pdf::markup {

std::string escape(std::string_view text) {
  std::string clean = clean_text(text, true);
  GCharPtr escaped(g_markup_escape_text(clean.data(), static_cast<gssize>(clean.size())));
  return escaped.get();
}

std::string bold(std::string_view inner_markup) { return "<b>" + std::string(inner_markup) + "</b>"; }

std::string span(std::string_view inner_markup, double size, Colour colour) {
  char head[80];
  // Pango takes the size in 1024ths of a point: 7.5 becomes 7680, and adding 0.5 rounds to
  // nearest.
  std::snprintf(head, sizeof head, "<span size=\"%d\" foreground=\"%s\">", static_cast<int>(size * PANGO_SCALE + 0.5),
                colour_markup(colour).c_str());
  return head + std::string(inner_markup) + "</span>";
}

}  // namespace pdf::markup
