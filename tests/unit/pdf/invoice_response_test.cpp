// The three answers of the invoice PDF endpoint, and invoices whose values are long, strange
// or many: they print in full without breaking the layout.
#include <gtest/gtest.h>

#include "invoice_doc_fixture.h"
#include "pdf/invoice_pdf.h"
#include "pdf_tools.h"

namespace {

using pdftest::squeezed;

std::string invoice_xml(const std::string& seller_name, const std::string& seller_nip, const std::string& lines) {
  return "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Podmiot1><DaneIdentyfikacyjne><NIP>" +
         seller_nip + "</NIP><Nazwa>" + seller_name +
         "</Nazwa></DaneIdentyfikacyjne></Podmiot1><Podmiot2><DaneIdentyfikacyjne><NIP>7770002222</NIP>"
         "<Nazwa>Nabywca</Nazwa></DaneIdentyfikacyjne></Podmiot2><Fa><KodWaluty>PLN</KodWaluty>"
         "<P_1>2025-03-07</P_1><P_2>FV/1</P_2><P_15>123</P_15><RodzajFaktury>VAT</RodzajFaktury>" +
         lines + "</Fa></Faktura>";
}

std::string line_xml(const std::string& name) {
  return "<FaWiersz><P_7>" + name + "</P_7><P_8B>1</P_8B><P_11>100</P_11><P_12>23</P_12></FaWiersz>";
}

std::string many_lines(int count) {
  std::string lines;
  for (int i = 1; i <= count; ++i) lines += line_xml("Pozycja numer " + std::to_string(i));
  return lines;
}

std::string header_value(const pdf::PdfResponse& r, const std::string& name) {
  for (const auto& [key, value] : r.headers)
    if (key == name) return value;
  return "";
}

TEST(InvoicePdfResponse, SuccessIsAnInlinePdfNamedAfterTheKsefNumber) {
  std::string xml = invoice_xml("Sprzedawca", "5260001111", line_xml("Usługa"));
  struct Case {
    const char* number;
    const char* file_name;
  } cases[] = {
      {"5260001111-20250307-ABCDEF123456-7F", "inline; filename=wizualizacja_faktury_5260001111-20250307-ABCDEF123456-7F.pdf"},
      {"", "inline; filename=wizualizacja_faktury_.pdf"},
      // A number from the request path never breaks the header or the file name.
      {"a\r\nSet-Cookie: x=\"y\";/..", "inline; filename=wizualizacja_faktury_a__Set-Cookie__x__y___...pdf"},
  };
  for (const Case& c : cases) {
    pdf::PdfResponse r = pdf::xml_to_pdf_response(xml, c.number);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.content_type, "application/pdf");
    EXPECT_EQ(r.body.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(header_value(r, "Content-Disposition"), c.file_name);
  }
}

TEST(InvoicePdfResponse, BadXmlIs400WithEscapedTextAndAnOverlongLinkStillPrints) {
  pdf::PdfResponse bad = pdf::xml_to_pdf_response("<Faktura><Fa></Faktura>", "X");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.content_type, "text/html; charset=utf-8");
  EXPECT_EQ(bad.body.rfind("Błąd parsowania faktury: Błąd parsowania XML: ", 0), 0u) << bad.body;
  EXPECT_GT(bad.body.size(), std::string("Błąd parsowania faktury: Błąd parsowania XML: ").size());
  EXPECT_TRUE(bad.headers.empty());

  // A seller NIP of 3,000 digits is cut at the schema's ten with "…": the invoice prints, and
  // its link stays short enough for the QR code.
  pdf::PdfResponse long_nip =
      pdf::xml_to_pdf_response(invoice_xml("S", std::string(3000, '7'), line_xml("U")), "5260001111-20250307-A-7F");
  EXPECT_EQ(long_nip.status, 200);
  EXPECT_EQ(long_nip.content_type, "application/pdf");
  std::string text = pdftest::squeezed_text(long_nip.body);
  EXPECT_NE(text.find("NIP:7777777777…"), std::string::npos) << text;
  EXPECT_EQ(text.find("77777777777"), std::string::npos);
  EXPECT_NE(pdftest::images_of(long_nip.body).find("image"), std::string::npos);
  EXPECT_EQ(pdf::xml_to_pdf_response(invoice_xml("S", std::string(3000, '7'), line_xml("U")), "").status, 200);
}

TEST(InvoicePdfBadInput, MarkupCharactersLongWordsEmojiAndRightToLeftPrintLiterally) {
  std::string long_word(480, 'Q');  // the seller's name and the line's name take 512 characters
  std::string name = "&lt;b&gt;&amp;amp; " + long_word + " 😀 שלום עולם";
  std::string pdf = pdftest::invoice_pdf(invoice_xml(name, "5260001111", line_xml(name)));
  std::string text = pdftest::text_of(pdf);
  EXPECT_EQ(pdftest::occurrences(text, "<b>&amp;"), 2);
  // Every letter of both long words is somewhere on the pages.
  EXPECT_EQ(pdftest::occurrences(text, "Q"), 2 * 480);
  EXPECT_NE(text.find("😀"), std::string::npos);
  EXPECT_NE(text.find("שלום"), std::string::npos);
  EXPECT_TRUE(pdftest::all_fonts_embedded(pdf));
}

TEST(InvoicePdfBadInput, EveryTextIsCutAtTheSchemasLengthForItWithAnEllipsis) {
  const std::string long_word(100000, 'W');
  std::string xml = invoice_xml(long_word, "5260001111", line_xml(long_word));
  std::string text = pdftest::squeezed_text(pdftest::invoice_pdf(xml));
  // P_7 and Nazwa hold at most 512 characters: what prints is those and "…", for each.
  EXPECT_EQ(pdftest::occurrences(text, std::string(512, 'W') + "…"), 2);
  EXPECT_EQ(pdftest::occurrences(text, std::string(513, 'W')), 0);
  // The technical annex lists the same values, cut the same way.
  std::string annex = pdftest::squeezed_text(pdftest::invoice_pdf(xml, "", true));
  EXPECT_EQ(pdftest::occurrences(annex, std::string(512, 'W') + "…"), 4);
  EXPECT_EQ(pdftest::occurrences(annex, std::string(513, 'W')), 0);
}

TEST(InvoicePdfBadInput, ThreeHundredLinesContinueOnPagesThatEachRepeatTheHeader) {
  std::string pdf = pdftest::invoice_pdf(invoice_xml("Sprzedawca", "5260001111", many_lines(300)));
  int pages = pdftest::page_count(pdf);
  ASSERT_GE(pages, 4);
  int with_lines = 0;
  for (int p = 1; p <= pages; ++p) {
    std::string page = pdftest::text_of(pdf, p, true);
    if (page.find("Pozycja numer") == std::string::npos) continue;
    ++with_lines;
    EXPECT_NE(page.find("Nazwa towaru / uslugi"), std::string::npos) << "page " << p;
  }
  EXPECT_GE(with_lines, 4);
  std::string text = pdftest::squeezed_text(pdf);
  for (int i : {1, 150, 299, 300}) EXPECT_NE(text.find("Pozycjanumer" + std::to_string(i)), std::string::npos) << i;
}

}  // namespace
