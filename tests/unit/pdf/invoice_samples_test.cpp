// Every official FA(3) sample prints: number, both NIPs, every line's name, the gross total
// as the file states it, the core section titles, and only embedded fonts.
#include <gtest/gtest.h>

#include "invoice/number_text.h"
#include "invoice/parsed_invoice.h"
#include "invoice_doc_fixture.h"
#include "pdf_tools.h"
#include "support/temp_dir.h"

namespace {

using pdftest::squeezed;

// Parses each sample separately to learn its values, then looks for them in the text of the
// rendered PDF.
TEST(InvoiceSamples, EverySampleRendersItsNumberPartiesLinesAndTotal) {
  auto samples = pdftest::official_samples();
  if (samples.empty()) GTEST_SKIP() << "no shared samples";
  int pictures = 0;
  for (const auto& path : samples) {
    SCOPED_TRACE(path.filename().string());
    std::string xml = testsupport::read_file(path);
    auto parsed = invoice::parse_xml_invoice(xml);
    // Has to stop the test on failure, because the next line dereferences the invoice.
    ASSERT_TRUE(parsed.invoice);
    const invoice::ParsedInvoice& inv = *parsed.invoice;

    std::string pdf = pdftest::invoice_pdf(xml, "9999999999-20260215-ABCDEF123456-7F");
    std::string text = pdftest::squeezed_text(pdf);
    // The PDF text has lost its white space, so an expected value must lose it too before the
    // search.
    EXPECT_NE(text.find(squeezed(inv.numer)), std::string::npos) << inv.numer;
    EXPECT_NE(text.find("NIP:" + inv.sprzedawca.nip), std::string::npos);
    // A buyer may have no NIP; searching for the bare label would then prove nothing about the
    // buyer.
    if (!inv.nabywca.nip.empty()) EXPECT_NE(text.find("NIP:" + inv.nabywca.nip), std::string::npos);
    for (const invoice::LineRecord& line : inv.pozycje)
      EXPECT_NE(text.find(squeezed(line.nazwa)), std::string::npos) << line.nazwa;
    // The total is parsed and formatted again because the file may write it differently from the
    // page; an unreadable total is expected as zero.
    std::string gross = invoice::fixed_text(invoice::parse_number(inv.sumy.brutto).value_or(0)) + inv.kod_waluty;
    EXPECT_NE(text.find("Razembrutto" + gross), std::string::npos) << gross;
    for (const char* title : {"Kontrahenci", "Sprzedawca", "Nabywca", "Pozycjefaktury", "Podsumowanie",
                              "NumerKSeF:9999999999-20260215-ABCDEF123456-7F"})
      EXPECT_NE(text.find(title), std::string::npos) << title;
    EXPECT_TRUE(pdftest::all_fonts_embedded(pdf)) << pdftest::fonts_of(pdf);
    // The counter goes up after the comparison, so the first three samples, counted 0 to 2, get a
    // picture.
    if (pictures++ < 3) pdftest::save_first_page_png(pdf, path.stem().string());
  }
}

}  // namespace
