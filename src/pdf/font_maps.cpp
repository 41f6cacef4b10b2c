#include "pdf/font_maps.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <mutex>
#include <vector>

#include "pdf/fonts.h"
#include "pdf/handles.h"

namespace pdf {
namespace {

std::mutex FREE_MAPS_LOCK;
std::vector<PangoFontMap*> FREE_MAPS;  // maps no thread holds; never freed (they live as long as the program)

struct ThreadLease {
  PangoFontMap* map = nullptr;
  int depth = 0;
};
thread_local ThreadLease CURRENT;

PangoFontMap* take_map() {
  {
    const std::lock_guard<std::mutex> lock(FREE_MAPS_LOCK);
    if (!FREE_MAPS.empty()) {
      PangoFontMap* map = FREE_MAPS.back();
      FREE_MAPS.pop_back();
      return map;
    }
  }
  // The document fonts are registered before pango builds a map, so that it sees them.
  default_font();
  return pango_cairo_font_map_new();
}

}  // namespace

FontMapLease::FontMapLease() {
  if (CURRENT.depth++ == 0) CURRENT.map = take_map();
  map_ = CURRENT.map;
}

FontMapLease::~FontMapLease() {
  if (--CURRENT.depth > 0) return;
  const std::lock_guard<std::mutex> lock(FREE_MAPS_LOCK);
  FREE_MAPS.push_back(CURRENT.map);
  CURRENT.map = nullptr;
}

void warm_up_font_maps() {
  try {
    const FontMapLease lease;
    SurfacePtr surface(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
    CairoPtr cr(cairo_create(surface.get()));
    PangoContextPtr context(pango_font_map_create_context(lease.map()));
    pango_cairo_update_context(cr.get(), context.get());
    LayoutPtr layout(pango_layout_new(context.get()));
    const std::string family = default_font().family;
    for (const char* weight : {"", " Bold"}) {
      FontDescriptionPtr font(pango_font_description_from_string((family + weight + " 10").c_str()));
      pango_layout_set_font_description(layout.get(), font.get());
      pango_layout_set_text(layout.get(), "Faktura VAT zażółć gęślą jaźń 0123456789 ĄĘŁŃÓŚŹŻ", -1);
      pango_cairo_show_layout(cr.get(), layout.get());
    }
  } catch (const std::exception&) {
    // The first document then loads the fonts itself.
  }
}

}  // namespace pdf
