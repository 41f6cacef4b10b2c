/*
 * Checks that a verification link is the base address, the word invoice, the NIP, the issue date
 * and the hash of the XML, joined by slashes. The hash and date helpers are also tested alone, so
 * a wrong link can be traced to its part.
 */
#include "pdf/ksef_link.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace {

using namespace pdf;

TEST(KsefLink, BuildsTheVerificationLinkFromNipDateAndXmlHash) {
  // SHA-256("abc") = ba7816bf…15ad.
  EXPECT_EQ(ksef_invoice_hash("abc"), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
  // The dashes leave the NIP and 2026-02-01 is turned round to 01-02-2026.
  EXPECT_EQ(ksef_invoice_link("https://qr-test.ksef.mf.gov.pl", "111-111-11-11", "2026-02-01", "abc"),
            "https://qr-test.ksef.mf.gov.pl/invoice/1111111111/01-02-2026/ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
  // A base without a scheme gains one, its closing slash isn't doubled, and the PL prefix is
  // dropped.
  EXPECT_EQ(ksef_invoice_link("qr.ksef.mf.gov.pl/", "PL 5260250274", "07-03-2025", "abc"),
            "https://qr.ksef.mf.gov.pl/invoice/5260250274/07-03-2025/ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
  // An empty NIP and an unaccepted date leave empty segments, hence three slashes in a row.
  EXPECT_EQ(ksef_invoice_link("https://qr-test.ksef.mf.gov.pl", "", "2025/03/07", "abc"),
            "https://qr-test.ksef.mf.gov.pl/invoice///ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
}

TEST(KsefLink, IssueDateIsWrittenDayMonthYear) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A time after a year-first date is cut off, but after a day-first one it empties the result.
  for (Case c : {Case{"2025-03-07", "07-03-2025"}, Case{" 2025-03-07T10:15:00Z ", "07-03-2025"},
                 Case{"07-03-2025", "07-03-2025"}, Case{"07.03.2025", ""}, Case{"2025-3-7", ""},
                 Case{"07-03-2025 10:00", ""}, Case{"", ""}}) {
    EXPECT_EQ(ksef_link_date(c.in), c.out) << c.in;
  }
}

// The hash is over the raw bytes of the file exactly as stored, not a re-serialised document.
TEST(KsefLink, OfficialSampleGivesItsKnownLink) {
  auto sample = testsupport::shared_dir() / "fixtures" / "fa3" / "FA_3_Przyklad_1.xml";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "no shared samples";
  std::string xml = testsupport::read_file(sample);
  EXPECT_EQ(ksef_invoice_link("https://qr-test.ksef.mf.gov.pl", "9999999999", "2026-02-15", xml),
            "https://qr-test.ksef.mf.gov.pl/invoice/9999999999/15-02-2026/X-wQflQVyRs1fImlI-xDPnWk1V37hys4O1lkx9iJbSA");
}

}  // namespace
