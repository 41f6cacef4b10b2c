#include "pdf/text.h"

#include "pdf/pdf_error.h"

namespace pdf {
namespace {

bool is_dropped_control(gunichar c) { return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string clean_text(std::string_view text, bool keep_breaks) {
  GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  std::string out;
  out.reserve(text.size());
  const char* p = valid.get();
  while (*p) {
    gunichar c = g_utf8_get_char(p);
    const char* next = g_utf8_next_char(p);
    if (c == '\r') {
      if (*next == '\n') next++;
      c = '\n';
    }
    if (c == '\n' || (c == '\t' && !keep_breaks)) {
      out += keep_breaks ? '\n' : ' ';
    } else if (!is_dropped_control(c)) {
      out.append(p, next);
    }
    p = next;
  }
  return out;
}

LayoutPtr make_layout(PangoContext* context, const FontSpec& font) {
  LayoutPtr layout(pango_layout_new(context));
  FontDescriptionPtr desc(pango_font_description_new());
  pango_font_description_set_family(desc.get(), font.family.c_str());
  pango_font_description_set_size(desc.get(), static_cast<int>(font.size * PANGO_SCALE + 0.5));
  pango_font_description_set_weight(desc.get(), font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout.get(), desc.get());
  return layout;
}

void set_markup(PangoLayout* layout, const std::string& markup) {
  GError* error = nullptr;
  if (!pango_parse_markup(markup.c_str(), static_cast<int>(markup.size()), 0, nullptr, nullptr, nullptr, &error)) {
    std::string message = error ? error->message : "";
    if (error) g_error_free(error);
    throw PdfError("Nieprawidłowy znacznik tekstu w PDF: " + message);
  }
  pango_layout_set_markup(layout, markup.c_str(), static_cast<int>(markup.size()));
}

namespace {

// Adds a whole-text attribute under the markup's own attributes.
void add_attribute(PangoLayout* layout, PangoAttribute* attribute) {
  PangoAttrList* current = pango_layout_get_attributes(layout);
  AttrListPtr attrs(current ? pango_attr_list_copy(current) : pango_attr_list_new());
  pango_attr_list_insert_before(attrs.get(), attribute);
  pango_layout_set_attributes(layout, attrs.get());
}

}  // namespace

void set_line_height(PangoLayout* layout, double points) {
  add_attribute(layout, pango_attr_line_height_new_absolute(static_cast<int>(points * PANGO_SCALE)));
}

void no_inserted_hyphens(PangoLayout* layout) { add_attribute(layout, pango_attr_insert_hyphens_new(FALSE)); }

double layout_width(PangoLayout* layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

}  // namespace pdf
