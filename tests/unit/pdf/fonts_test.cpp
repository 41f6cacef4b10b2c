/*
 * Tests how a font is chosen from an ordered list of regular and bold file pairs. A pair whose
 * regular file is absent is passed over, a missing bold file only clears has_bold, and Helvetica
 * is the answer when nothing is found. The DejaVu fonts must be installed in the folder named
 * below.
 */
#include "pdf/fonts.h"

#include <gtest/gtest.h>

#include "pdf/pdf_error.h"
#include "support/temp_dir.h"

namespace {

using namespace pdf;

const std::string DEJAVU = "/usr/share/fonts/truetype/dejavu/";

TEST(Fonts, FirstExistingCandidateIsRegisteredUnderItsOwnFamilyName) {
  FontChoice choice = choose_font({{"/nonexistent/segoeui.ttf", "/nonexistent/segoeuib.ttf"},
                                   {DEJAVU + "DejaVuSans.ttf", DEJAVU + "DejaVuSans-Bold.ttf"},
                                   {DEJAVU + "DejaVuSerif.ttf", ""}});
  EXPECT_EQ(choice.family, "DejaVu Sans");
  EXPECT_TRUE(choice.from_file);
  EXPECT_TRUE(choice.has_bold);
  EXPECT_EQ(default_font().family, "DejaVu Sans");
}

TEST(Fonts, MissingBoldFileOrNoCandidateAtAll) {
  FontChoice serif = choose_font({{DEJAVU + "DejaVuSerif.ttf", "/nonexistent/bold.ttf"}});
  EXPECT_EQ(serif.family, "DejaVu Serif");
  EXPECT_FALSE(serif.has_bold);
  FontChoice none = choose_font({{"/nonexistent/a.ttf", "/nonexistent/b.ttf"}});
  EXPECT_EQ(none.family, "Helvetica");
  EXPECT_FALSE(none.from_file);
}

TEST(Fonts, FileThatExistsButIsNoFontIsAnError) {
  testsupport::TempDir dir;
  testsupport::write_file(dir / "broken.ttf", "not a font");
  // The good second candidate shows that a broken file stops the choice, while an absent one is
  // passed over.
  EXPECT_THROW(choose_font({{(dir / "broken.ttf").string(), ""}, {DEJAVU + "DejaVuSans.ttf", ""}}), PdfError);
}

}  // namespace
