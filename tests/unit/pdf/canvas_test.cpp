/*
 * Checks how the canvas measures, trims, wraps and draws text on a real PDF surface. The fixture
 * tests compare measured widths with one another instead of with fixed numbers, so no font metrics
 * are written down here. The drawing test goes the whole way: it fills two pages, finishes the
 * surface into PDF bytes and reads the word positions back through the pdftest helpers.
 */
#include "pdf/canvas.h"

#include <gtest/gtest.h>

#include <regex>

#include "pdf/fonts.h"
#include "pdf_tools.h"

namespace {

using namespace pdf;

class CanvasTest : public ::testing::Test {
 protected:
  // Must stay ahead of the canvas: members are built in declaration order, and the canvas takes
  // the surface in its constructor.
  PdfSurface surface{A4_WIDTH, A4_HEIGHT};
  PageCanvas canvas{surface};
  FontSpec font{default_font().family, 8, false};
};

TEST_F(CanvasTest, MeasuresWidthsThatGrowWithTextSizeAndWeight) {
  EXPECT_EQ(canvas.text_width("", font), 0);
  double w = canvas.text_width("W", font);
  EXPECT_GT(w, 0);
  // Width is linear: twice the letters, or twice the font size on the next line, gives twice the
  // width.
  EXPECT_NEAR(canvas.text_width("WW", font), 2 * w, 0.01);
  EXPECT_NEAR(canvas.text_width("W", {font.family, 16, false}), 2 * w, 0.01);
  EXPECT_GT(canvas.text_width("Faktura", {font.family, 8, true}), canvas.text_width("Faktura", font));
  // A line break measures as a space: the canvas draws single lines.
  EXPECT_NEAR(canvas.text_width("a\nb", font), canvas.text_width("a b", font), 0.01);
}

TEST_F(CanvasTest, TrimsToWidthWithDotsAndNeverExceedsIt) {
  EXPECT_EQ(canvas.trim_to_width("Krótki", font, 200), "Krótki");
  std::string long_text = "Przedsiębiorstwo Handlowo-Usługowe Zażółć Gęślą Jaźń Spółka z o.o.";
  for (double width : {120.0, 60.0, 25.0}) {
    std::string trimmed = canvas.trim_to_width(long_text, font, width);
    EXPECT_LE(canvas.text_width(trimmed, font), width) << width;
    // Stops the test here for a shorter text, because size() - 3 would wrap round and substr would
    // throw.
    ASSERT_GE(trimmed.size(), 3u);
    EXPECT_EQ(trimmed.substr(trimmed.size() - 3), "...");
    std::string head = trimmed.substr(0, trimmed.size() - 3);
    // rfind from position 0 can match only at the start, so this is a starts-with test.
    EXPECT_EQ(long_text.rfind(head, 0), 0u) << "a prefix of whole characters: " << trimmed;
    // One more character would not fit.
    std::string longer = long_text.substr(0, head.size() + (static_cast<unsigned char>(long_text[head.size()]) >= 0xC0 ? 2 : 1));
    // The added character takes two bytes when its first byte is 0xC0 or above: after "Przedsi"
    // comes "ę", so two bytes are added, not one.
    EXPECT_GT(canvas.text_width(longer + "...", font), width) << trimmed;
  }
  // Width 1 has room for no character of the text, so only the dots come back.
  EXPECT_EQ(canvas.trim_to_width(long_text, font, 1), "...");
}

TEST_F(CanvasTest, WrapsGreedilyAndCutsToTheLineLimit) {
  double width = cm(6.9);
  std::string text = "Hurtownia Artykułów Biurowych i Papierniczych Kowalski i Wspólnicy Spółka Jawna (NIP: 1234567890)";
  std::vector<std::string> all = canvas.wrap_to_width(text, font, width);
  ASSERT_GE(all.size(), 3u);
  std::string joined;
  for (const std::string& line : all) {
    EXPECT_LE(canvas.text_width(line, font), width) << line;
    joined += (joined.empty() ? "" : " ") + line;
  }
  // Joining with single spaces restores the text, so wrapping breaks at spaces and loses no word.
  EXPECT_EQ(joined, text);
  // Greedy: the next line's first word would not have fitted on the line before.
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    // When the next line is a single word, find gives npos and substr takes the whole line.
    std::string next_word = all[i + 1].substr(0, all[i + 1].find(' '));
    EXPECT_GT(canvas.text_width(all[i] + " " + next_word, font), width);
  }

  std::vector<std::string> two = canvas.wrap_to_width(text, font, width, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], all[0]);
  EXPECT_EQ(two[1].substr(two[1].size() - 3), "...");
  EXPECT_LE(canvas.text_width(two[1], font), width);

  std::vector<std::string> word = canvas.wrap_to_width(std::string(200, 'M') + " koniec", font, width, 2);
  ASSERT_EQ(word.size(), 2u);
  EXPECT_EQ(word[0].substr(word[0].size() - 3), "...") << "a word wider than a line is trimmed";
  EXPECT_EQ(word[1], "koniec");
  // Blank text gives no lines at all, not one empty line.
  EXPECT_TRUE(canvas.wrap_to_width("   ", font, width).empty());
}

TEST(CanvasText, ShortensByCharactersNotBytes) {
  EXPECT_EQ(shorten_to_chars("2025-03-07", 12), "2025-03-07");
  EXPECT_EQ(shorten_to_chars("ŻŻŻŻŻŻŻŻŻŻŻŻŻŻ", 12), "ŻŻŻŻŻŻŻŻŻŻŻ...");
  // A limit of 24 keeps 23 characters and then adds three dots, so the cut text is 26 characters
  // long.
  EXPECT_EQ(shorten_to_chars("FV/2025/03/000123/KOR/ABC/XYZ", 24), "FV/2025/03/000123/KOR/A...");
}

TEST(CanvasDrawing, DrawsTextWhereAskedAndRightAlignedTextEndsAtX) {
  PdfSurface surface(A4_WIDTH, A4_HEIGHT);
  {
    PageCanvas canvas(surface);
    FontSpec font{default_font().family, 9, false};
    canvas.draw_text(cm(2), cm(2), "Lewy", font);
    canvas.draw_text(cm(17.2), cm(4), "1234.56", font, Align::right);
    canvas.line(cm(2), cm(5), A4_WIDTH - cm(2), cm(5), {0.5, {}});
    canvas.new_page();
    canvas.draw_text(cm(2), cm(2), "Druga strona", font);
  }
  std::string pdf = surface.finish();
  EXPECT_EQ(pdftest::page_count(pdf), 2);
  std::string boxes = pdftest::words_with_boxes(pdf);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(boxes, m, std::regex(R"re(xMin="([0-9.]+)" yMin="[0-9.]+" xMax="[0-9.]+" yMax="([0-9.]+)">Lewy<)re")));
  EXPECT_NEAR(std::stod(m[1]), cm(2), 1.0);
  // yMax is the bottom of the word's box, slightly under the baseline, hence the wider tolerance
  // than for x.
  EXPECT_NEAR(std::stod(m[2]), cm(2), 3.0) << "the baseline is at y";
  ASSERT_TRUE(std::regex_search(boxes, m, std::regex(R"re(xMax="([0-9.]+)" yMax="[0-9.]+">1234\.56<)re")));
  EXPECT_NEAR(std::stod(m[1]), cm(17.2), 1.0);
}

}  // namespace
