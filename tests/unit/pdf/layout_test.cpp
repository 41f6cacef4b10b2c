/*
 * Renders small documents to PDF bytes and reads them back with the pdftest helpers, so the checks
 * are on what ends up on the page: text, page count, word positions, fonts and images. Builders
 * such as two_column_table and near_the_foot prepare tables and nearly full pages, and several
 * tests also render a document without the rule in question, to show that the rule made the
 * difference. Sizes are in points, and frame limits are worked out from A4_HEIGHT, A4_WIDTH and
 * the margins.
 */
#include "pdf/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <regex>
#include <thread>

#include "doc_fixture.h"
#include "pdf/pdf_error.h"
#include "pdf/qr.h"
#include "pdf/text.h"
#include "pdf_tools.h"

namespace {

using namespace pdf;
using pdftest::body_style;
using pdftest::para;

// One header row and body_rows numbered rows; 0 gives the header alone, to which a test adds its
// own rows.
Table two_column_table(int body_rows, const std::string& header_a, const std::string& header_b) {
  Table t;
  t.column_widths = {cm(3), cm(10)};
  t.header_rows = 1;
  t.style.padding = padding(4, 3);
  t.style.outer = {0.6, colour_hex("#94A3B8")};
  t.style.grid = {0.35, colour_hex("#CBD5E1")};
  t.style.row_backgrounds = {white(), colour_hex("#F8FAFC")};
  ParagraphStyle head = body_style(8);
  head.font.bold = true;
  head.colour = white();
  t.rows.push_back(Row{{cell(markup::escape(header_a), head), cell(markup::escape(header_b), head)},
                       colour_hex("#1F3B57"), std::nullopt});
  // Each row carries its own number from 1 up, so a test can tell which row is missing or printed
  // twice.
  for (int i = 1; i <= body_rows; ++i)
    t.rows.push_back(Row{{cell(markup::escape("r" + std::to_string(i) + "."), body_style(8)),
                          cell(markup::escape("Pozycja numer " + std::to_string(i)), body_style(8))},
                         std::nullopt, std::nullopt});
  return t;
}

TEST(Layout, ParagraphsPrintWithEmbeddedFontsOnOnePage) {
  ParagraphStyle title = body_style(16);
  title.font.bold = true;
  title.colour = colour_hex("#1B2A41");
  title.space_after = 4;
  std::string pdf_bytes = render_document({Paragraph{markup::escape("Wizualizacja faktury VAT"), title},
                                           Spacer{cm(0.3)}, para("Zażółć gęślą jaźń — 1 234,56 zł")});
  // rfind with position 0 looks at the very start only, so this is a prefix test.
  EXPECT_EQ(pdf_bytes.rfind("%PDF-", 0), 0u);
  std::string text = pdftest::text_of(pdf_bytes);
  EXPECT_NE(text.find("Wizualizacja faktury VAT"), std::string::npos);
  EXPECT_NE(text.find("Zażółć gęślą jaźń — 1 234,56 zł"), std::string::npos);
  EXPECT_EQ(pdftest::page_count(pdf_bytes), 1);
  EXPECT_TRUE(pdftest::all_fonts_embedded(pdf_bytes)) << pdftest::fonts_of(pdf_bytes);
  EXPECT_NE(pdftest::fonts_of(pdf_bytes).find("DejaVuSans-Bold"), std::string::npos);
}

TEST(Layout, OutsideValuesPrintLiterallyWhateverTheyHold) {
  // Each value would upset a parser in its own way: tags, an entity, a control character, other
  // scripts, and bytes that are not valid UTF-8.
  const std::vector<std::string> values = {
      "<b>&amp;",
      "Firma \"A&B\" <script>alert(1)</script>",
      "znak\x01sterujący",  // refused by the markup parser unless removed
      "emoji 😀 i tekst שלום עולם",
      std::string("zły\xff\xfeUTF-8"),
  };
  std::vector<Block> blocks;
  // Escaping comes before bold: the other way round, the bold tags themselves would be printed as
  // text.
  for (const std::string& v : values) blocks.push_back(Paragraph{markup::bold(markup::escape(v)), body_style()});
  // All values share one document, so a single one that failed to parse would make the whole
  // render throw.
  std::string text = pdftest::text_of(render_document(blocks));
  EXPECT_NE(text.find("<b>&amp;"), std::string::npos) << text;
  EXPECT_NE(text.find("Firma \"A&B\" <script>alert(1)</script>"), std::string::npos) << text;
  // The control character goes without leaving a space, so the two halves of the word join up.
  EXPECT_NE(text.find("znaksterujący"), std::string::npos) << text;
  EXPECT_NE(text.find("😀"), std::string::npos) << text;
  // Only the valid start is checked; what the two bad bytes turn into is left open.
  EXPECT_NE(text.find("zły"), std::string::npos) << text;
}

TEST(Layout, MarkupPiecesGiveLineBreaksAndSmallerSpans) {
  // Only the outside text is escaped. BREAK and the span are markup and have to reach the parser
  // as they are.
  std::string m = markup::bold("Nazwa") + std::string(markup::BREAK) +
                  markup::span(markup::escape("Indeks: A<1>"), 6, colour_hex("#6B7280"));
  std::string text = pdftest::text_of(render_document({Paragraph{m, body_style()}}));
  EXPECT_NE(text.find("Nazwa\nIndeks: A<1>"), std::string::npos) << text;
}

TEST(Layout, MarkupThatDoesNotParseIsAnErrorNotABlankParagraph) {
  EXPECT_THROW(render_document({Paragraph{"<b>niezamknięty", body_style()}}), PdfError);
  // A bare ampersand is a markup error too, so plain text must pass through markup::escape first.
  EXPECT_THROW(render_document({Paragraph{"A & B", body_style()}}), PdfError);
}

TEST(Layout, LongTableContinuesOnNewPagesWithItsHeaderOnEach) {
  std::string pdf_bytes = render_document({para("Przed tabelą"), two_column_table(300, "Lp", "Nazwa towaru")});
  int pages = pdftest::page_count(pdf_bytes);
  // Stops here when the count is too low or -1, since the loop below would then check little or
  // nothing.
  ASSERT_GE(pages, 4);
  for (int page = 1; page <= pages; ++page) {
    std::string text = pdftest::text_of(pdf_bytes, page, true);
    // Exactly one: 0 would mean a page without the header, 2 a header drawn twice.
    EXPECT_EQ(pdftest::occurrences(text, "Nazwa towaru"), 1) << "page " << page;
  }
  std::string all = pdftest::text_of(pdf_bytes);
  // The newline ends the number: without it, row 1 would also be counted in rows 10 to 19 and 100
  // to 199.
  for (int i = 1; i <= 300; ++i)
    ASSERT_EQ(pdftest::occurrences(all, "Pozycja numer " + std::to_string(i) + "\n"), 1) << i;
}

TEST(Layout, RowTallerThanAPageSplitsLineByLineAndLosesNothing) {
  std::string name;
  for (int i = 0; i < 900; ++i) name += "słowo" + std::to_string(i) + " ";
  name += "KONIEC";
  // With no space to break at, this word can only fit its column if it is split between letters.
  std::string long_word(3000, 'x');
  Table t = two_column_table(0, "Lp", "Nazwa");
  // The two empty braces leave the row's own background and padding unset.
  t.rows.push_back(Row{{cell("1", body_style(8)), cell(markup::escape(name), body_style(8))}, {}, {}});
  t.rows.push_back(Row{{cell("2", body_style(8)), cell(markup::escape(long_word), body_style(8))}, {}, {}});
  std::string pdf_bytes = render_document({t});
  EXPECT_GE(pdftest::page_count(pdf_bytes), 2);
  std::string text = pdftest::text_of(pdf_bytes);
  EXPECT_NE(text.find("słowo0 "), std::string::npos);
  EXPECT_NE(text.find("słowo899"), std::string::npos);
  EXPECT_NE(text.find("KONIEC"), std::string::npos);
  // Wrapping puts line ends inside the long word, so these are dropped before looking for all 3000
  // letters in a row. A repeated header in the middle of the word would still break the match.
  std::string squeezed;
  for (char c : text)
    if (c != '\n' && c != ' ') squeezed += c;
  EXPECT_NE(squeezed.find(long_word), std::string::npos) << "the long word must wrap, not be cut";
  // Pages that begin in the middle of a split row need the header as well.
  for (int page = 1; page <= pdftest::page_count(pdf_bytes); ++page)
    EXPECT_EQ(pdftest::occurrences(pdftest::text_of(pdf_bytes, page), "Nazwa"), 1) << "page " << page;
}

TEST(Layout, SpansCoverColumnsAndTooManyCellsAreRefused) {
  Table t = two_column_table(1, "Lp", "Nazwa");
  // The last argument of cell makes it span both columns, and the row brings its own background
  // and padding.
  t.rows.push_back(Row{{cell(markup::escape("---  STAN PO KOREKCIE  ---"), body_style(6.5), 2)},
                       colour_hex("#334E68"), Padding{4, 4, 2, 2}});
  EXPECT_NE(pdftest::text_of(render_document({t})).find("STAN PO KOREKCIE"), std::string::npos);
  // The same table has just rendered without this row, so the error can only come from its third
  // cell in a two-column table.
  t.rows.push_back(Row{{cell("a", body_style()), cell("b", body_style()), cell("c", body_style())}, {}, {}});
  EXPECT_THROW(render_document({t}), PdfError);
}

// A page nearly full, then two paragraphs: alone the first stays on page 1, kept together both move.
TEST(Layout, KeepTogetherMovesAGroupThatWouldBeCutAndPageBreakStartsAPage) {
  // The height left for blocks once the top and bottom margins are taken off, 2.7 cm together.
  double frame = A4_HEIGHT - cm(1.4) - cm(1.3);
  auto build = [&](bool keep) {
    std::vector<Block> group = {para("ALFA"), para("BETA")};
    // The spacers use 1 + (frame - 30) points, which leaves 29 for the start line and the group:
    // enough for ALFA, too little for BETA as well.
    std::vector<Block> blocks = {Spacer{1}, para("start"), Spacer{frame - 30}};
    if (keep)
      blocks.push_back(KeepTogether{group});
    else
      blocks.insert(blocks.end(), group.begin(), group.end());
    return render_document(blocks);
  };
  // The loose build proves that the page really ends between the two paragraphs; otherwise the
  // kept one would show nothing.
  std::string loose = build(false), kept = build(true);
  EXPECT_NE(pdftest::text_of(loose, 1).find("ALFA"), std::string::npos);
  EXPECT_NE(pdftest::text_of(loose, 2).find("BETA"), std::string::npos);
  EXPECT_NE(pdftest::text_of(kept, 2).find("ALFA"), std::string::npos);
  EXPECT_NE(pdftest::text_of(kept, 2).find("BETA"), std::string::npos);

  std::string broken = render_document({para("pierwsza"), PageBreak{}, para("druga")});
  EXPECT_EQ(pdftest::page_count(broken), 2);
  EXPECT_NE(pdftest::text_of(broken, 2).find("druga"), std::string::npos);
}

TEST(Layout, PageCallbackDrawsAFooterWithNumberAndCountOnEveryPage) {
  DocumentSetup setup;
  // The callback prints page.count, so the document is asked to work out its total number of
  // pages.
  setup.count_pages = true;
  setup.on_page = [](PageCanvas& canvas, const PageInfo& page) {
    // The text ends 1.2 cm from the right edge, and 0.6 cm from the foot keeps it in the margin,
    // below the table.
    canvas.draw_text(canvas.page_width() - cm(1.2), canvas.page_height() - cm(0.6),
                     "Strona " + std::to_string(page.number) + " z " + std::to_string(page.count),
                     {default_font().family, 7, false}, Align::right, colour_hex("#6B7280"));
  };
  std::string pdf_bytes = render_document({two_column_table(150, "Lp", "Nazwa")}, setup);
  int pages = pdftest::page_count(pdf_bytes);
  ASSERT_GE(pages, 2);
  for (int page = 1; page <= pages; ++page)
    EXPECT_NE(pdftest::text_of(pdf_bytes, page).find("Strona " + std::to_string(page) + " z " + std::to_string(pages)),
              std::string::npos);
}

TEST(Layout, ImagesAndDrawingsAreEmbeddedAndBadPngIsAnError) {
  std::string png = qr_png(qr_encode("https://example.test/x"));
  Table t;
  t.column_widths = {cm(3.2), cm(14)};
  Cell left;
  // A cell holds a list of blocks, here a picture with a paragraph after it.
  left.content = {Image{png, cm(2.8), cm(2.8), Align::left, false}, para("obok obrazu")};
  Cell right;
  right.content = {qr_drawing(qr_encode("abc"), cm(2.8))};
  t.rows.push_back(Row{{left, right}, {}, {}});
  std::string pdf_bytes = render_document({t});
  // In this listing a picture on page 1 starts its line with the right-aligned page number, which
  // is what the count below looks for.
  std::string images = pdftest::images_of(pdf_bytes);
  // One picture (the drawing is vector squares), not interpolated: a scanner needs sharp modules.
  EXPECT_EQ(pdftest::occurrences(images, "\n   1 "), 1) << images;
  // The encoding column reads image and the interpolation column next to it reads no.
  EXPECT_NE(images.find("image  no "), std::string::npos) << images;
  EXPECT_NE(pdftest::text_of(pdf_bytes).find("obok obrazu"), std::string::npos);
  // The bytes are checked while rendering, so a bad picture throws instead of leaving a gap.
  EXPECT_THROW(render_document({Image{"to nie jest PNG", 10, 10}}), PdfError);
}

TEST(Layout, DocumentsBuiltOnSeveralThreadsAtOnceStaySeparate) {
  // Sized before any thread starts: each thread writes its own element and the vector never moves.
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  // i is captured by value because the loop changes it while the threads run.
  for (size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&results, i] {
      results[i] = render_document({para("Dokument " + std::to_string(i)), two_column_table(40, "Lp", "Nazwa")});
    });
  // Joining first makes the results complete before they are read.
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < results.size(); ++i) {
    std::string text = pdftest::text_of(results[i]);
    // Each result must hold its own number, and its last row shows that the table was finished.
    EXPECT_NE(text.find("Dokument " + std::to_string(i)), std::string::npos);
    EXPECT_NE(text.find("Pozycja numer 40"), std::string::npos);
  }
}

// No blocks still give one page; a file that pdfinfo couldn't read would count as -1.
TEST(Layout, EmptyDocumentIsStillAValidOnePagePdf) { EXPECT_EQ(pdftest::page_count(render_document({})), 1); }

}  // namespace

namespace {

// xMin and xMax in points of the first word with exactly this text, or {-1, -1}.
std::pair<double, double> word_box(const std::string& boxes, const std::string& word) {
  std::smatch m;
  // The word goes into the pattern as it is, so callers escape its dots. The tags on both sides
  // make it match whole words only, which is how the tests notice a word that was broken.
  std::regex re("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>" + word + "</word>");
  if (!std::regex_search(boxes, m, re)) return {-1, -1};
  return {std::stod(m[1]), std::stod(m[2])};
}

// A column of 1.2 cm is about 34 points, 26 after padding, far too narrow for 17 characters at
// size 8, so the text has to shrink.
TEST(Layout, OneLineTextShrinksToItsCellAndNeverBreaks) {
  Table t;
  t.column_widths = {cm(1.2), cm(1.2)};
  t.style.padding = padding(4, 4);
  ParagraphStyle right = body_style(8);
  right.align = Align::right;
  t.rows.push_back(Row{{cell("12345678901234.56", right, 1, Fit::one_line), cell("1.00", right, 1, Fit::one_line)}, {}, {}});
  std::string boxes = pdftest::words_with_boxes(render_document({t}));
  // The table is centred, so it starts at half of what its 2.4 cm leave of the page width.
  double left = (A4_WIDTH - cm(2.4)) / 2;
  // Finding the number as one word shows that it was not broken.
  auto [x0, x1] = word_box(boxes, "12345678901234\\.56");
  ASSERT_GT(x0, 0) << boxes;
  // Half a point is allowed for rounding in the reported coordinates.
  EXPECT_GE(x0, left + 4 - 0.5);
  EXPECT_LE(x1, left + cm(1.2) - 4 + 0.5);  // inside its cell, right-aligned, on one line
  // Despite their names, y0 and y1 are the left and right edges of the second cell's word.
  auto [y0, y1] = word_box(boxes, "1\\.00");
  EXPECT_NEAR(y1, left + cm(2.4) - 4, 1.0);
}

TEST(Layout, WordsBreakOnlyBetweenWordsAndShrinkOnlySoFar) {
  Table t;
  t.column_widths = {cm(1.6), cm(1.3)};
  t.style.padding = padding(4, 4);
  std::string very_long(60, 'X');
  t.rows.push_back(Row{{cell("opakowanie zbiorcze", body_style(8), 1, Fit::words),
                        cell(very_long, body_style(8), 1, Fit::words)}, {}, {}});
  std::string pdf_bytes = render_document({t});
  std::string boxes = pdftest::words_with_boxes(pdf_bytes);
  // word_box gives -1 for a word that was split, so a positive edge means it is whole.
  EXPECT_GT(word_box(boxes, "opakowanie").first, 0) << boxes;
  EXPECT_GT(word_box(boxes, "zbiorcze").first, 0) << boxes;
  // A word that can't fit even at the smallest size breaks rather than runs out of its cell.
  std::string text = pdftest::text_of(pdf_bytes);
  // All 60 letters are still there, though no longer in one run.
  EXPECT_EQ(pdftest::occurrences(text, "X"), 60);
  EXPECT_EQ(text.find(very_long), std::string::npos);
}

TEST(Layout, ColumnsMakeRoomForWhatMustNotBreakTakingItFromTheFlexibleColumn) {
  auto table = [](const std::string& amount) {
    Table t;
    t.column_widths = {cm(10), cm(1.0), cm(1.0)};
    t.style.padding = padding(4, 4);
    // Column 0 may give up width to the others, but is not to go below the minimum set next.
    t.flexible_column = 0;
    t.flexible_min_width = cm(4);
    t.rows.push_back(Row{{cell("Nazwa towaru", body_style(8), 1, Fit::words),
                          cell(amount, body_style(8), 1, Fit::one_line),
                          cell("opakowanie", body_style(8), 1, Fit::words)}, {}, {}});
    return t;
  };
  // Room beside the table first: the name keeps its 10 cm, the other columns widen.
  std::string boxes = pdftest::words_with_boxes(render_document({table("12345678.90")}));
  auto [a0, a1] = word_box(boxes, "12345678\\.90");
  auto [n0, n1] = word_box(boxes, "Nazwa");
  auto [u0, u1] = word_box(boxes, "opakowanie");
  ASSERT_GT(a0, 0);
  // Both words start 4 points inside their columns, so the padding cancels out and the difference
  // is the width of the first column.
  EXPECT_NEAR(a0 - n0, cm(10), 1.0);
  EXPECT_GT(a1 - a0, cm(1.0) - 8);   // wider than its column was: it did not shrink
  // The 8 points are the amount's right padding plus the next cell's left padding.
  EXPECT_NEAR(u0 - a1, 8, 1.0);      // the next column starts right after the amount's room
  EXPECT_GT(u1 - u0, cm(1.0) - 8);

  // A table that fills the frame already: the flexible column gives up its width.
  Table wide = table("12345678.90");
  // The frame's 18.6 cm less the two 1 cm columns makes 16.6 cm, so there is no spare room beside
  // the table.
  wide.column_widths[0] = A4_WIDTH - cm(2.4) - cm(2.0);
  boxes = pdftest::words_with_boxes(render_document({wide}));
  auto [b0, b1] = word_box(boxes, "12345678\\.90");
  auto [m0, m1] = word_box(boxes, "Nazwa");
  // The distance is again the first column's width, now at least 20 points less than it asked for.
  EXPECT_LT(b0 - m0, wide.column_widths[0] - 20);
  // The last column must still end inside the right margin.
  EXPECT_LE(word_box(boxes, "opakowanie").second, A4_WIDTH - cm(1.2) + 0.5);
}

TEST(Layout, BreakChancesGoOnlyIntoLongRunsAndKeepTagsEntitiesAndMarksWhole) {
  // The zero-width space prints nothing but lets a line break where it stands.
  const std::string zw = "\u200B";
  // A run as long as the limit is left alone. The first word has 7 characters but 8 bytes, so
  // characters are counted, and tags are not.
  EXPECT_EQ(with_break_chances("krótkie słowa i <b>tag</b>", 7), "krótkie słowa i <b>tag</b>");
  EXPECT_EQ(with_break_chances("abcdef", 4), "a" + zw + "b" + zw + "c" + zw + "d" + zw + "e" + zw + "f");
  // The tag with its attribute is passed over, and the entity counts as one character with a
  // chance on each side.
  EXPECT_EQ(with_break_chances("<span size=\"6144\">a&amp;bcd</span>", 4),
            "<span size=\"6144\">a" + zw + "&amp;" + zw + "b" + zw + "c" + zw + "d</span>");
  // A combining accent stays on its letter.
  EXPECT_EQ(with_break_chances("ae\u0301iou", 4), "a" + zw + "e\u0301" + zw + "i" + zw + "o" + zw + "u");
}

TEST(Layout, LongMarkupIsLaidOutInPiecesWithItsTagsBalanced) {
  // Both runs of 30 letters are longer than the limit of 16, so cuts fall inside the bold text.
  std::string markup = "<b>" + std::string(30, 'a') + " " + std::string(30, 'b') + "</b> tail";
  std::vector<std::string> pieces = markup_pieces(markup, 16);
  ASSERT_GE(pieces.size(), 2u);
  std::string joined;
  for (const std::string& piece : pieces) {
    // A piece cut inside bold text must close the tag, and the next one open it again, as each is
    // parsed on its own.
    EXPECT_EQ(pdftest::occurrences(piece, "<b>"), pdftest::occurrences(piece, "</b>")) << piece;
    joined += piece;
  }
  std::string text;  // what the pieces print, without the tags they repeat
  for (size_t i = 0; i < joined.size(); ++i) {
    // Jumps to the end of the tag, and the loop's own step then moves past it.
    if (joined[i] == '<') i = joined.find('>', i);
    else text += joined[i];
  }
  // Nothing is lost or doubled at the cuts, including the spaces.
  EXPECT_EQ(text, std::string(30, 'a') + " " + std::string(30, 'b') + " tail");
  EXPECT_EQ(markup_pieces("short", 16), std::vector<std::string>{"short"});
}

TEST(Layout, AVeryLongWordPrintsEveryCharacterAcrossItsPieces) {
  std::string word(40000, 'Y');
  std::string text = pdftest::text_of(render_document({Paragraph{word, body_style(8)}}));
  // Lines and pages split the word, so the letters are counted instead of looking for the whole
  // word.
  EXPECT_EQ(pdftest::occurrences(text, "Y"), 40000);
}

}  // namespace

namespace {

// A page filled up to `left` points above its foot, then the blocks.
std::string near_the_foot(double left, std::vector<Block> after) {
  // The same usable height as in the KeepTogether test.
  double frame = A4_HEIGHT - cm(1.4) - cm(1.3);
  // The 12 points allow for the start line, so with left = 20 the spacer is frame - 32.
  std::vector<Block> blocks = {para("start"), Spacer{frame - left - 12}};
  blocks.insert(blocks.end(), after.begin(), after.end());
  return render_document(blocks);
}

TEST(Layout, ATitleNeverStaysAloneAtTheFootOfAPage) {
  Paragraph title = para("Podsumowanie");
  title.keep_with_next = true;
  // Room for the title only: it goes over with the table's header and first row.
  std::string pdf_bytes = near_the_foot(20, {title, two_column_table(40, "Lp", "Nazwa")});
  EXPECT_EQ(pdftest::text_of(pdf_bytes, 1).find("Podsumowanie"), std::string::npos);
  EXPECT_NE(pdftest::text_of(pdf_bytes, 2).find("Podsumowanie"), std::string::npos);
  // An ordinary paragraph in the same place stays where it is.
  std::string plain = near_the_foot(20, {para("Podsumowanie"), two_column_table(40, "Lp", "Nazwa")});
  EXPECT_NE(pdftest::text_of(plain, 1).find("Podsumowanie"), std::string::npos);
}

TEST(Layout, ASmallTableIsNeverSplitButALongOneIs) {
  // 40 points are too few for the header and five rows, so the whole table moves on.
  std::string small = near_the_foot(40, {two_column_table(5, "Lp", "Nazwa")});
  EXPECT_EQ(pdftest::text_of(small, 1).find("Pozycja numer"), std::string::npos);
  EXPECT_EQ(pdftest::occurrences(pdftest::text_of(small, 2), "Pozycja numer"), 5);
  std::string long_one = near_the_foot(40, {two_column_table(60, "Lp", "Nazwa")});
  // The long table starts in the same 40 points, so the small one had room to begin there and
  // moved only to stay whole.
  EXPECT_NE(pdftest::text_of(long_one, 1).find("Pozycja numer 1\n"), std::string::npos);
}

TEST(Layout, AGroupRowGoesToTheNextPageWithTheRowAfterIt) {
  auto table = [](bool keep) {
    Table t = two_column_table(1, "Lp", "Nazwa");
    // The last member of the row is what ties it to the row after it.
    t.rows.push_back(Row{{cell(markup::escape("STAN PRZED KOREKTĄ"), body_style(6.5), 2)}, colour_hex("#334E68"),
                         Padding{4, 4, 2, 2}, keep});
    for (int i = 1; i <= 40; ++i)  // long enough never to count as a small table
      t.rows.push_back(Row{{cell("x", body_style(8)), cell(markup::escape("Po grupie " + std::to_string(i)), body_style(8))}, {}, {}});
    return t;
  };
  // The header and one row, then the page ends: find a start that leaves just the group row's room.
  double frame = A4_HEIGHT - cm(1.4) - cm(1.3);
  // Each try leaves 2 points more at the foot. That is less than a row's height, so the search
  // can't step over the place where only the group row fits.
  for (double filler = frame - 30; filler > frame - 120; filler -= 2) {
    std::string loose = render_document({Spacer{1}, para("start"), Spacer{filler}, table(false)});
    std::string page1 = pdftest::text_of(loose, 1);
    // Goes on until page 1 has the group row and none of the rows after it.
    if (page1.find("STAN PRZED") == std::string::npos || page1.find("Po grupie") != std::string::npos) continue;
    // Here the group row alone ends page 1: kept with the next row, it goes to page 2.
    std::string kept = render_document({Spacer{1}, para("start"), Spacer{filler}, table(true)});
    EXPECT_EQ(pdftest::text_of(kept, 1).find("STAN PRZED"), std::string::npos);
    EXPECT_NE(pdftest::text_of(kept, 2).find("STAN PRZED"), std::string::npos);
    // One such start is enough; FAIL is reached only if none was found.
    return;
  }
  FAIL() << "no start left the group row alone at the foot of the page";
}

// The top edges of the lines the words sit on, in reading order.
std::vector<double> line_tops(const std::string& pdf_bytes) {
  std::vector<double> tops;
  // Kept in a variable because the regex iterator points into this string while the loop runs.
  std::string boxes = pdftest::words_with_boxes(pdf_bytes);
  std::regex re("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\"");
  for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), re); it != std::sregex_iterator(); ++it) {
    double top = std::stod((*it)[1]);
    // Words on one line share their top within half a point, so only a change from the previous
    // word starts a new line.
    if (tops.empty() || std::abs(top - tops.back()) > 0.5) tops.push_back(top);
  }
  return tops;
}

TEST(Layout, TheSameTextInOneDocumentIsLaidOutForEachWidthAndStyleItHas) {
  // A document lays each paragraph out once and reuses it: the same markup in another width,
  // size or fit is another paragraph, and each must break as it would alone.
  const std::string text =
      "Dostawa materiałów biurowych i eksploatacyjnych do siedziby zamawiającego wraz z wniesieniem, "
      "rozładunkiem oraz odbiorem zużytych opakowań w terminie uzgodnionym z działem administracji";
  // Puts the text in a table of one column, so width, style and fit can be varied one at a time.
  auto in_cell = [&](double width, const ParagraphStyle& style, Fit fit) {
    Table t;
    t.column_widths = {width};
    t.rows.push_back(Row{{cell(markup::escape(text), style, 1, fit)}, {}, {}});
    return Block{t};
  };
  const std::vector<Block> parts = {
      para(text), in_cell(cm(4), body_style(9), Fit::wrap), in_cell(cm(4), body_style(9), Fit::words),
      para(text, 14), in_cell(cm(2.5), body_style(9), Fit::wrap),
  };
  // The number of lines each part takes in a document of its own.
  std::vector<size_t> alone;
  for (const Block& part : parts) alone.push_back(line_tops(render_document({part})).size());
  // Each variant breaks differently from the first, so that reusing the wrong one shows.
  for (size_t i = 1; i < alone.size(); ++i)
    EXPECT_NE(alone[i], alone[0]) << i;
  std::string together = render_document(parts);
  ASSERT_EQ(pdftest::page_count(together), 1);
  // A layout reused for the wrong part would bring its own line count and change the sum. The
  // size_t{0} keeps the adding in size_t rather than int.
  EXPECT_EQ(line_tops(together).size(), std::accumulate(alone.begin(), alone.end(), size_t{0}));
}

}  // namespace
