/*
 * Builds FA(3) invoice texts by joining strings: one function wraps given parts in the namespace
 * and root element, the other fills it with a fixed sample.
 */
#include "details_fixtures.h"

namespace details_test {

std::string fa3(const std::string& parties, const std::string& fa_body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\">" +
         parties + "<Fa>" + fa_body + "</Fa></Faktura>";
}

std::string sample_invoice_xml() {
  // The amounts mix decimal points, commas and stray spaces on purpose of parsing: net 100 + 8,5
  // and VAT 23 + 2 give the gross " 133,50 ". The markup is escaped, so the document stays
  // well-formed while its values contain tags.
  return fa3(
      "<Podmiot1><DaneIdentyfikacyjne><NIP>5260250274</NIP>"
      "<Nazwa>Sprzedawca &lt;b&gt;Sp. z o.o.&lt;/b&gt;</Nazwa></DaneIdentyfikacyjne></Podmiot1>"
      "<Podmiot2><DaneIdentyfikacyjne><NIP>1111111111</NIP>"
      "<Nazwa>Nabywca \"Kowalski\"</Nazwa></DaneIdentyfikacyjne></Podmiot2>",
      "<KodWaluty>EUR</KodWaluty><P_1>2026-01-10</P_1><P_2>FV/1/2026</P_2><P_6>2026-01-09</P_6>"
      "<P_13_1>100</P_13_1><P_14_1>23</P_14_1><P_14_1W>98.50</P_14_1W>"
      "<P_13_2>8,5</P_13_2><P_14_2>2</P_14_2><P_15> 133,50 </P_15>"
      "<FaWiersz><NrWierszaFa>1</NrWierszaFa><P_7>Usługa &lt;img src=x onerror=alert(1)&gt;</P_7>"
      "<P_8A>godz.</P_8A><P_8B>4</P_8B><P_9A>25</P_9A><P_11>100</P_11><P_12>23</P_12></FaWiersz>"
      "<FaWiersz><NrWierszaFa>2</NrWierszaFa><P_7>Dojazd</P_7><P_8B>1</P_8B><P_9A>8,50</P_9A>"
      "<P_11>8,5</P_11><P_12>8</P_12></FaWiersz>"
      "<Platnosc><TerminPlatnosci><Termin>2026-01-24</Termin></TerminPlatnosci>"
      "<FormaPlatnosci>6</FormaPlatnosci></Platnosc>");
}

}  // namespace details_test
