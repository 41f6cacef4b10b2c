// The pango font maps the threads that draw PDFs share. pango's default map is one per thread,
// and a new thread spends tens of milliseconds loading fonts into its own; here a map is
// used by one thread at a time (maps are not thread-safe) and handed on warm to the next.
#pragma once
#include <pango/pango.h>

namespace pdf {

// Holds a map for the lifetime of the lease; leases taken while the thread already holds one
// (a document drawn in two passes) share it.
class FontMapLease {
 public:
  FontMapLease();
  ~FontMapLease();
  FontMapLease(const FontMapLease&) = delete;
  FontMapLease& operator=(const FontMapLease&) = delete;

  PangoFontMap* map() const { return map_; }

 private:
  PangoFontMap* map_;
};

// Draws a small invoice ahead of the first document (at program start, on a thread of its
// own): its fonts loaded into a map and the PDF writer set up, the first PDF costs what later
// ones do.
void warm_up_font_maps();

}  // namespace pdf
