/*
 * Converts colours between hex text and components from 0 to 1, and computes alignment offsets and
 * paddings.
 */
#include "pdf/style.h"

#include <cstdio>

#include "pdf/pdf_error.h"

namespace pdf {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Colour colour_hex(std::string_view hex) {
  if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
  if (hex.size() != 6) throw PdfError("Nieprawidłowy kolor: " + std::string(hex));
  double parts[3];
  for (int i = 0; i < 3; ++i) {
    int hi = hex_digit(hex[2 * i]), lo = hex_digit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) throw PdfError("Nieprawidłowy kolor: " + std::string(hex));
    // Two digits make one byte: "1B" is 1 * 16 + 11 = 27, and 27 / 255 is about 0.106.
    parts[i] = (hi * 16 + lo) / 255.0;
  }
  return {parts[0], parts[1], parts[2]};
}

Colour white() { return {1, 1, 1}; }

std::string colour_markup(Colour c) {
  // Adding 0.5 rounds to the nearest byte, so a colour from colour_hex comes back as the same
  // digits. The mask keeps each part to two digits, which buf is sized for: "#", six digits and
  // the terminator.
  auto byte = [](double v) { return static_cast<unsigned>(v * 255.0 + 0.5) & 0xFF; };
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b));
  return buf;
}

double align_offset(Align align, double room, double width) {
  // A width of 50 in a room of 200 starts at 150 on the right and at 75 in the centre.
  if (align == Align::right) return room - width;
  if (align == Align::centre) return (room - width) / 2;
  return 0;
}

Padding padding(double horizontal, double vertical) { return {horizontal, horizontal, vertical, vertical}; }

}  // namespace pdf
