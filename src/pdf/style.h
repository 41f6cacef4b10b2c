// Units, colours and the plain style records shared by the flowing layout and the page canvas.
#pragma once
#include <string>
#include <string_view>

namespace pdf {

constexpr double POINTS_PER_CM = 72.0 / 2.54;
constexpr double cm(double centimetres) { return centimetres * POINTS_PER_CM; }
constexpr double A4_WIDTH = 595.2756;   // 21.0 cm in points
constexpr double A4_HEIGHT = 841.8898;  // 29.7 cm in points

struct Colour {
  double r = 0, g = 0, b = 0;
};
// "#1B2A41" or "1B2A41"; throws PdfError for anything else.
Colour colour_hex(std::string_view hex);
Colour white();
// The "#RRGGBB" form that paragraph markup takes.
std::string colour_markup(Colour c);

enum class Align { left, centre, right };
enum class VAlign { top, middle };
// Where something of the width starts inside a room of the given width.
double align_offset(Align align, double room, double width);

struct FontSpec {
  std::string family = "Sans";
  double size = 10;  // points
  bool bold = false;
};

struct ParagraphStyle {
  FontSpec font;
  double leading = 0;  // line height in points; 0 keeps the font's own line height
  Colour colour;
  Align align = Align::left;
  double space_before = 0;
  double space_after = 0;
};

// A stroke; a width of 0 draws nothing.
struct Line {
  double width = 0;
  Colour colour;
};

struct Padding {
  double left = 0, right = 0, top = 0, bottom = 0;
};
Padding padding(double horizontal, double vertical);

}  // namespace pdf
