// Stage 2: downloading the missing FA XML documents, for all tabs and for one, and stopping at
// KSeF's first 429.
#include "sync_fixture.h"
#include "sync/missing_xml.h"
#include "sync/sync_settings.h"

using namespace invoice_sync;
using namespace synctest;
using fake_ksef::Endpoint;
using fake_ksef::FakeResponse;
using std::chrono::hours;

// Starts each test with five invoices whose metadata is stored and whose documents are not: three
// in tab 1 and two in tab 2. SetUp gets there by running the metadata stage against the fake, so
// the store and the fake agree on the numbers. Tests then add an odd invoice, script an answer or
// revoke the login, and run the download for all tabs or for one. The reports are checked against
// the documents stored and the number of download requests made.
class MissingXml : public SyncFixture {
 protected:
  // Metadata of invoices in tabs 1 and 2 stored, their XML not.
  void SetUp() override {
    // Has to come first: it issues the access token that both sync_tab calls need.
    SyncFixture::SetUp();
    sales = add_invoices("Subject1", 3, clock.now() - hours(2));
    purchases = add_invoices("Subject2", 2, clock.now() - hours(2));
    sync_tab("1");
    sync_tab("2");
  }
  MissingXmlReport all_tabs() {
    auto m = manager();
    return download_missing_xml_all_tabs(m, store, clock);
  }
  std::vector<std::string> sales, purchases;
};

TEST_F(MissingXml, DownloadsEveryTabOldestFirstAndCountsWhatIsLeft) {
  // This row goes straight into the store, so the fake has no document for it and its download
  // fails. Its date in 2000 makes it the oldest, so it is asked for first, and the five others
  // show that one failure does not end the run.
  store.save_meta_page("Subject1", {{"1111111111-GONE", "2000-01-01T00:00:00+00:00", {}}}, std::nullopt);
  auto report = all_tabs();
  EXPECT_FALSE(report.nothing_missing);
  EXPECT_EQ(report.downloaded, 5);
  // Every tab has an entry, also those with nothing to download.
  EXPECT_EQ(report.downloaded_by_tab, (std::map<std::string, int>{{"1", 3}, {"2", 2}, {"3", 0}, {"4", 0}}));
  EXPECT_EQ(report.errors, std::vector<std::string>{"Nie pobrano XML dla: 1111111111-GONE"});
  EXPECT_EQ(report.remaining, 1);
  EXPECT_EQ(report.remaining_by_tab.at("1"), 1);
  EXPECT_EQ(store.xml.at(purchases[0]), std::make_pair(std::string("2"), "<Faktura>" + purchases[0] + "</Faktura>"));
  EXPECT_EQ(fake.requests_to(Endpoint::Download).front().target, "/v2/invoices/ksef/1111111111-GONE");

  // With the one failed number gone, each invoice left has its document.
  store.meta.erase("1111111111-GONE");
  EXPECT_TRUE(all_tabs().nothing_missing);
}

TEST_F(MissingXml, DocumentOverTheBoundIsNotStoredAndSaysSo) {
  const std::string number = "5265877635-20250101-0000BIG00000-01";
  const std::string date = _format_ksef_datetime(clock.now() - hours(3));
  // The filler alone is as long as the bound, so the tags around it push the document over.
  std::string huge = "<Faktura><P_7>" + std::string(MAX_INVOICE_XML_BYTES, 'x') + "</P_7></Faktura>";
  fake.add_invoice({{"ksefNumber", number}, {"permanentStorageDate", date}}, huge, "Subject1");
  huge.clear();
  // Three hours old against two for the others, so the oversized document is tried first and the
  // other five must still be saved after it.
  store.save_meta_page("Subject1", {{number, date, {}}}, std::nullopt);
  auto report = all_tabs();
  EXPECT_EQ(report.downloaded, 5);
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_EQ(report.errors[0], "Faktura " + number +
                                  ": dokument XML jest większy niż 8 MB (limit programu), więc nie został pobrany ani"
                                  " zapisany. Faktura zostaje na liście bez XML.");
  EXPECT_EQ(store.xml.count(number), 0u);
  EXPECT_EQ(store.meta.count(number), 1u) << "the invoice stays listed";
  EXPECT_EQ(report.remaining, 1);

  auto m = manager();
  auto tab = download_missing_xml_for_tab("1", m, store, clock);
  // The one-tab report lists oversized documents separately, with the same text. The invoice was
  // still listed as missing, so this run tried it again.
  EXPECT_EQ(tab.oversized, report.errors);
  EXPECT_EQ(tab.remaining, 1);
}

TEST_F(MissingXml, First429StopsTheWholeRun) {
  // The 20 seconds appear only in the details, not in the message, and are not used for the wait.
  fake.script(Endpoint::Download, FakeResponse::too_many_requests(std::nullopt, "Limit", {"Spróbuj ponownie po 20 sekundach."}));
  auto report = all_tabs();
  EXPECT_EQ(report.downloaded, 0);
  EXPECT_EQ(report.errors, std::vector<std::string>{"[429] Limit"});
  EXPECT_EQ(fake.requests_to(Endpoint::Download).size(), 1u);  // no other number, no other tab
  EXPECT_EQ(report.remaining, 5);
  EXPECT_EQ(_get_rate_limit_seconds_left("xml", clock), 15);  // no seconds in the message: the default wait
  EXPECT_EQ(_get_rate_limit_seconds_left("meta", clock), 0);
}

TEST_F(MissingXml, ExpiredLoginStopsAtTheFirst401) {
  // Revoked only now, because SetUp needed a valid token for its metadata queries.
  fake.revoke_access_tokens();
  auto report = all_tabs();
  EXPECT_TRUE(report.auth_expired);
  EXPECT_EQ(report.downloaded, 0);
  EXPECT_TRUE(report.errors.empty());
  EXPECT_EQ(fake.requests_to(Endpoint::Download).size(), 1u);  // not one call per missing number
  EXPECT_EQ(report.remaining, 5);

  auto m = manager();
  auto tab = download_missing_xml_for_tab("1", m, store, clock);
  EXPECT_TRUE(tab.auth_expired);
  // The fake counts across both runs: one request from the run over all tabs and one from this.
  EXPECT_EQ(fake.requests_to(Endpoint::Download).size(), 2u);
}

TEST_F(MissingXml, OneTabSkipsFailuresAndStopsAt429) {
  auto m = manager();
  // The scripted answer serves a single request: the first of tab 1's three downloads fails and
  // the other two are saved.
  fake.script(Endpoint::Download, FakeResponse::bad_request(21165, "Jeszcze niedostępna"));
  auto first = download_missing_xml_for_tab("1", m, store, clock);
  EXPECT_EQ(first.saved, 2);
  EXPECT_EQ(first.remaining, 1);
  EXPECT_TRUE(first.rate_limit_message.empty());

  // The body is empty, so the message comes from the program. Both of tab 2's invoices stay
  // missing.
  fake.script(Endpoint::Download, FakeResponse{429, "", "text/plain", {}});
  auto limited = download_missing_xml_for_tab("2", m, store, clock);
  EXPECT_EQ(limited.saved, 0);
  EXPECT_EQ(limited.rate_limit_message, "Przekroczono limit zapytań do KSeF (HTTP 429). Poczekaj chwilę i spróbuj ponownie.");
  EXPECT_EQ(limited.remaining, 2);

  EXPECT_TRUE(download_missing_xml_for_tab("3", m, store, clock).nothing_missing);
  // An unknown tab reads as nothing missing here, whereas the metadata stage reports it as a
  // failure.
  EXPECT_TRUE(download_missing_xml_for_tab("7", m, store, clock).nothing_missing);
}
