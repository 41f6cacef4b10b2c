// Paragraph markup: escaping outside text so it prints literally, and the few pieces of markup
// documents add around it (bold, a smaller coloured span, line breaks).
#pragma once
#include <string>
#include <string_view>

#include "pdf/style.h"

namespace pdf::markup {

// Any text (invalid UTF-8 repaired, control characters other than tab and line feed removed,
// "\r\n" and "\r" read as line feeds) escaped so that markup characters print as themselves.
std::string escape(std::string_view text);

// Markup that is already escaped, wrapped in bold.
std::string bold(std::string_view inner_markup);
// Markup that is already escaped, at another size (points) and colour.
std::string span(std::string_view inner_markup, double size, Colour colour);
// A line break inside a paragraph.
inline constexpr std::string_view BREAK = "\n";

}  // namespace pdf::markup
