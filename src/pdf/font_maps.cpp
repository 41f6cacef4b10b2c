#include "pdf/font_maps.h"

#include <pango/pangocairo.h>

#include <mutex>
#include <vector>

#include "pdf/fonts.h"
#include "pdf/handles.h"
#include "pdf/invoice_pdf.h"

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
  // A small invoice drawn whole: the fonts are loaded into the map, and the reader, the QR code
  // and cairo's PDF writer are set up, as the first real document would do them.
  static const char* const INVOICE =
      "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Podmiot1><DaneIdentyfikacyjne><NIP>5260001111"
      "</NIP><Nazwa>Sprzedawca Zażółć sp. z o.o.</Nazwa></DaneIdentyfikacyjne></Podmiot1><Podmiot2>"
      "<DaneIdentyfikacyjne><NIP>7770002222</NIP><Nazwa>Nabywca Gęślą S.A.</Nazwa></DaneIdentyfikacyjne></Podmiot2>"
      "<Fa><KodWaluty>PLN</KodWaluty><P_1>2025-03-07</P_1><P_2>FV/1</P_2><P_13_1>100</P_13_1><P_14_1>23</P_14_1>"
      "<P_15>123</P_15><RodzajFaktury>VAT</RodzajFaktury><FaWiersz><NrWierszaFa>1</NrWierszaFa><P_7>Usługa jaźń"
      "</P_7><P_8A>szt.</P_8A><P_8B>1</P_8B><P_9A>100</P_9A><P_11>100</P_11><P_12>23</P_12></FaWiersz></Fa></Faktura>";
  try {
    xml_to_pdf_response(INVOICE, "5260001111-20250307-0123456789AB-00", false);
  } catch (const std::exception&) {
    // The first document then sets these up itself.
  }
}

}  // namespace pdf
