// Owning handles for the cairo, pango and glib objects the PDF component creates.
#pragma once
#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>

#include "core/free_with.h"

namespace pdf {

using core::FreeWith;

using CairoPtr = std::unique_ptr<cairo_t, FreeWith<cairo_destroy>>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, FreeWith<cairo_surface_destroy>>;
using LayoutPtr = std::unique_ptr<PangoLayout, FreeWith<g_object_unref>>;
using PangoContextPtr = std::unique_ptr<PangoContext, FreeWith<g_object_unref>>;
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FreeWith<pango_font_description_free>>;
using AttrListPtr = std::unique_ptr<PangoAttrList, FreeWith<pango_attr_list_unref>>;
using LayoutIterPtr = std::unique_ptr<PangoLayoutIter, FreeWith<pango_layout_iter_free>>;
using GCharPtr = std::unique_ptr<char, FreeWith<g_free>>;

}  // namespace pdf
