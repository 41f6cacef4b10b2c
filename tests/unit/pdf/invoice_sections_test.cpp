// The supplementary sections of a correction invoice that carries nearly every optional part,
// their order in the document, literal printing of markup characters, and the technical annex.
#include <gtest/gtest.h>

#include <regex>

#include "invoice_doc_fixture.h"
#include "pdf/style.h"
#include "pdf_tools.h"

namespace {

using pdftest::squeezed;

std::string supplementary_xml() { return pdftest::invoice_fixture("supplementary.xml"); }

// Left edge in points of the first word with exactly this text, or -1.
double word_left(const std::string& boxes, const std::string& word) {
  std::smatch m;
  // The word enters the pattern as it stands, so it must hold no characters special to a regex.
  // The expression also relies on xMin being the first attribute.
  std::regex re("<word xMin=\"([0-9.]+)\"[^>]*>" + word + "</word>");
  return std::regex_search(boxes, m, re) ? std::stod(m[1]) : -1;
}

// Renders the fixture without a KSeF number and walks through the text once, from the title to the
// footer, so a section that is missing or out of place stops the walk.
TEST(InvoiceSections, SupplementarySectionsFollowTheDocumentOrder) {
  std::string pdf = pdftest::invoice_pdf(supplementary_xml());
  std::string text = pdftest::squeezed_text(pdf);
  // Written without white space, as in the squeezed text. A label and its value often form one
  // piece, which also proves that they stand next to each other.
  const char* in_order[] = {
      "Wizualizacjafakturykorygującej", "KOR/2025/03/1", "BeznumeruKSeF", "Danekorekty",
      "[1]Nrfakturykorygowanej", "[1]NrKSeFfakturykorygowanej5260001111-20250201-AAAAAAAAAAAA-01",
      "[2]Fakturapierwotnawystawionapoza", "PrzyczynakorektyZwrottowaru", "Kontrahenci", "<b>&amp;Sprzedawca",
      "Jednostkasamorząduterytorialnego", "Podmiotytrzecie", "Podmiottrzeci", "Udziałowiec", "Udzial:50%",
      "Pozycjefaktury", "---STANPRZEDKOREKTĄ---", "Towarprzedkorektą", "---STANPOKOREKCIE---",
      "Towarpokorekcie", "RozbicieVATwgstawek", "Podsumowanie", "Razembrutto-123.00PLN", "Rozliczenie",
      "Obciazenie10.00PLN(Transport)", "Sumaobciazen10.00PLN", "Dozaplaty133.00PLN", "Informacjedodatkowe",
      "Terminplatnosci2025-03-21", "FormaplatnosciPrzelew", "Numerrachunku12105000000000000000000001(BankTestowy)",
      "--AdnotacjaP_16Metodakasowa", "AdnotacjaP_17Wartoscniestandardowa:3", "Warunkitransakcji",
      "UmowaUM/1zdnia2024-12-01", "PosrednikTak", "Zamowienie", "Wartosczamowienia:246.00PLN",
      "Pozycjazamówienia", "Rozliczanefakturyzaliczkowe", "5260001111-20250101-BBBBBBBBBBBB-02",
      "Zaliczkiczesciowe", "Zalacznik", "Wykazdostawy", "Magazyn:M1", "Palety",
      "Dodatkowyopis", "KluczopisuWartośćopisu", "Danerejestrowe", "KRS:0000123456|REGON:123456789",
      "Dziękujemyzazakupy", "Datawytworzenia:2025-03-07T10:00:00Z|System:Test-System", "PozostaledanezXML",
      "Nabywca:członekgrupyVAT", "WygenerowanozTAVIR-KSEF|NumerKSeF:-"};
  size_t at = 0;
  for (const char* piece : in_order) {
    size_t found = text.find(piece, at);
    // Must stop at the first miss: going on from npos would make the later pieces fail as well.
    ASSERT_NE(found, std::string::npos) << piece << " missing after position " << at;
    // Moving past the match means that a title occurring twice in the list needs a second, later
    // occurrence in the text.
    at = found + std::string(piece).size();
  }
  // Where the right-hand columns of a table fall in the text depends on what ends the page beside it.
  for (const char* present : {"Kwotabrutto(P_15Z,PLN)", "500.00"}) EXPECT_NE(text.find(present), std::string::npos) << present;
  // These belong to a code the fixture does not print, to the KSeF block of a numbered invoice and
  // to the annex, which was not asked for.
  for (const char* absent : {"AdnotacjaP_18", "Weryfikacja", "Zalaczniktechniczny", "Dataprzesłania"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;

  // The attachment row of five cells under a header of three: five equal columns of 16.3 cm.
  std::string boxes = pdftest::words_with_boxes(pdf);
  double first = word_left(boxes, "P1"), third = word_left(boxes, "Karton"), fifth = word_left(boxes, "extra5");
  // word_left gives -1 for a word it cannot find, which this catches before the distances are
  // taken.
  ASSERT_GT(first, 0);
  // The third column starts two widths after the first: 2 * 3.26 = 6.52 cm. The fifth starts four
  // widths after it, at 13.04 cm.
  EXPECT_NEAR(third - first, 2 * pdf::cm(16.3 / 5), 1.0);
  EXPECT_NEAR(fifth - first, 4 * pdf::cm(16.3 / 5), 1.0);
}

// Finds the annex by its title page by page, then checks the order of its contents from that title
// down to the footer.
TEST(InvoiceSections, TechnicalAnnexOnlyWhenAskedStartsOnItsOwnPageBeforeTheKsefBlock) {
  std::string pdf = pdftest::invoice_pdf(supplementary_xml(), "5260001111-20250307-CCCCCCCCCCCC-03", true);
  int pages = pdftest::page_count(pdf);
  int annex_page = 0;
  // Stops at the first page with the title; annex_page stays 0 when there is none.
  for (int p = 1; p <= pages && !annex_page; ++p)
    if (squeezed(pdftest::text_of(pdf, p)).find("Zalaczniktechniczny:dumpXML") != std::string::npos) annex_page = p;
  // Fails both for an annex that was not found, 0, and for one that starts on the first page.
  ASSERT_GT(annex_page, 1);
  std::string first_annex_page = squeezed(pdftest::text_of(pdf, annex_page));
  // "Pozostaledane" heads the section that comes before the annex, so finding it here would mean
  // the two share a page.
  EXPECT_EQ(first_annex_page.find("Pozostaledane"), std::string::npos) << "the annex begins a new page";

  std::string text = pdftest::squeezed_text(pdf);
  size_t annex = text.find("Zalaczniktechniczny:dumpXML");
  const char* in_order[] = {"Pelnalistawypelnionychpoliatrybutow", "SciezkaXMLWartosc",
                            "Faktura/Naglowek/KodFormularza[@kodSystemowy]FA(3)",
                            "Faktura/Naglowek/KodFormularza[@wersjaSchemy]1-0E", "Faktura/Naglowek/KodFormularzaFA",
                            "Faktura/Podmiot1/DaneIdentyfikacyjne/Nazwa<b>&amp;Sprzedawca",
                            "Faktura/Zalacznik/BlokDanych/Tabela/Wiersz/WKomextra5", "Weryfikacja:",
                            "WygenerowanozTAVIR-KSEF|NumerKSeF:5260001111-20250307-CCCCCCCCCCCC-03"};
  size_t at = annex;
  for (const char* piece : in_order) {
    size_t found = text.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece;
    // Goes on from the start of the match, not from its end as in the test above, so neighbouring
    // pieces may overlap.
    at = found;
  }
  // The KSeF block and footer close the annex on its last page.
  EXPECT_NE(squeezed(pdftest::text_of(pdf, pages)).find("Weryfikacja:"), std::string::npos);
}

}  // namespace

namespace {

// Has one line with a gross value and no rate, and one with a gross value and the exempt rate zw.
TEST(InvoiceSections, LineItemsOfAGrossInvoiceShowItsOwnPricesAndNoMadeUpZeros) {
  const std::string xml =
      "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Fa><KodWaluty>PLN</KodWaluty><P_2>M/1</P_2>"
      "<P_15>15000</P_15><FaWiersz><P_7>Samochód używany</P_7><P_8A>szt.</P_8A><P_8B>1</P_8B><P_9B>15000</P_9B>"
      "<P_11A>15000</P_11A></FaWiersz><FaWiersz><P_7>Przegląd</P_7><P_8B>1</P_8B><P_9B>123</P_9B><P_11A>123</P_11A>"
      "<P_12>zw</P_12></FaWiersz></Fa></Faktura>";
  std::string text = pdftest::squeezed_text(pdftest::invoice_pdf(xml));
  // Cuts the text at the summary, so that the invoice's totals are not counted among the amounts
  // of the table.
  std::string lines = text.substr(0, text.find("Podsumowanie"));
  EXPECT_NE(lines.find("Cenabrutto"), std::string::npos) << lines;
  // The cells run together here: row number 1, name, quantity 1, unit and gross unit price.
  EXPECT_NE(lines.find("1Samochódużywany1szt.15000.00"), std::string::npos) << lines;
  // With an exempt rate net and gross are equal, so 123.00 fills both the price and the net cell,
  // and the net stands right before zw. The first line has no rate, so its net cell stays empty.
  EXPECT_NE(lines.find("123.00zw"), std::string::npos) << lines;
  // No net, VAT or rate is made up: the only amounts in the table are the invoice's own.
  EXPECT_EQ(pdftest::occurrences(lines, ".00"), 3) << lines;  // 15000.00, 123.00 twice
}

}  // namespace

namespace {

// The words pdftotext sees, in reading order.
std::vector<std::string> words_of(const std::string& boxes) {
  std::vector<std::string> out;
  std::regex re("<word [^>]*>([^<]*)</word>");
  // A default-built iterator marks the end. The expression must be a named variable, because the
  // iterator keeps a pointer to it.
  for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

TEST(InvoiceSections, AmountsNeverBreakAndTextsBreakOnlyBetweenWords) {
  const std::string xml =
      "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Fa><KodWaluty>PLN</KodWaluty><P_2>W/1</P_2>"
      "<P_15>12469135.38</P_15><FaWiersz><P_7>Kontener</P_7><P_8A>opakowanie zbiorcze</P_8A><P_8B>1234.5678</P_8B>"
      "<P_9A>10000.01</P_9A><P_11>12345678.90</P_11><P_11Vat>123456.48</P_11Vat><P_12>23</P_12></FaWiersz>"
      "</Fa></Faktura>";
  // Uses single words and not the squeezed text, which would hide the fault looked for:
  // "12345678." and "90" on two lines would join up again.
  std::vector<std::string> words = words_of(pdftest::words_with_boxes(pdftest::invoice_pdf(xml)));
  for (const char* whole : {"12345678.90", "123456.48", "10000.01", "1234.5678", "opakowanie", "zbiorcze"})
    EXPECT_NE(std::find(words.begin(), words.end(), whole), words.end()) << whole;
  // find compares entire words, so "opakowan" matches only a word that was broken there and not
  // "opakowanie".
  for (const char* piece : {"12345678.", "123456.4", "opakowan", "zbiorcz"})
    EXPECT_EQ(std::find(words.begin(), words.end(), piece), words.end()) << piece;
}

}  // namespace
