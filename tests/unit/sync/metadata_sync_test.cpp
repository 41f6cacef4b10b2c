// Stage 1 for one tab against the fake KSeF: paging, truncated result sets, where the checkpoint
// stands after every kind of stop, and the results and progress of each outcome.
#include "sync_fixture.h"

using namespace invoice_sync;
using namespace synctest;
using fake_ksef::Endpoint;
using fake_ksef::FakeResponse;
using std::chrono::hours;
using std::chrono::seconds;

namespace {

// Runs the metadata stage through sync_tab and compares the result, the queries the fake received
// and the checkpoint left in the store. Tests seed invoices in the fake or script its next answer,
// and a progress callback that scripts an answer mid-run makes the following query fail. Invoices
// get ascending dates, so the checkpoint expected after a page is the date of its last invoice,
// which storage_date reads from the store. It throws when the number was never stored.
std::string storage_date(const std::string& number, const MemoryStore& store) { return store.meta.at(number).second; }

}  // namespace

TEST_F(SyncFixture, PagesThroughTheWindowAndEndsAtKsefsHighWaterMark) {
  // One minute apart, 600 invoices span ten hours, well inside a single window. With 250 to a page
  // they arrive as 250, 250 and 100, hence the three requests below.
  auto numbers = add_invoices("Subject1", 600, clock.now() - hours(24 * 10));
  // Taken before the run, because the window end is fixed when the run starts and has to be the
  // same in the third query as in the first.
  std::string window_end = _format_ksef_datetime(clock.now());
  std::vector<SyncProgress> updates;
  auto result = sync_tab("1", [&](const SyncProgress& p) { updates.push_back(p); });

  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.count, 600);
  EXPECT_EQ(result.message, "Pobrano i zsynchronizowano 600 faktur.");
  EXPECT_EQ(store.meta.size(), 600u);
  auto requests = fake.requests_to(Endpoint::QueryMetadata);
  ASSERT_EQ(requests.size(), 3u);
  for (int page = 0; page < 3; ++page) {
    EXPECT_EQ(requests[page].target, "/v2/invoices/query/metadata?pageSize=250&pageOffset=" + std::to_string(page) +
                                         "&sortOrder=Asc");
  }
  EXPECT_EQ(query_bodies()[2]["dateRange"]["to"], window_end);
  // While paging the checkpoint is the last stored object; KSeF's mark (later than the window
  // end here) only counts once the window is complete, and never past its end.
  ASSERT_GE(store.hwm_history.size(), 3u);
  // Index 249 is the last invoice of the first page of 250, and 499 the last of the second.
  EXPECT_EQ(store.hwm_history[0], storage_date(numbers[249], store));
  EXPECT_EQ(store.hwm_history[1], storage_date(numbers[499], store));
  EXPECT_EQ(store.hwm.at("Subject1"), window_end);

  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates.front().message, "Pobrano nowych metadanych: 0");
  EXPECT_EQ(updates.back().status, "done");
  EXPECT_EQ(updates.back().message, "Zakończono, pobrano 600.");
  EXPECT_EQ(updates.back().downloaded, 600);
}

TEST_F(SyncFixture, TruncatedResultSetGoesOnFromTheLastObjectsOwnDate) {
  // A limit of 300 is not a multiple of the page size: the first page gives 250, the second the
  // other 50, and the third query has to open a new range.
  fake.set_truncation_limit(300);
  auto numbers = add_invoices("Subject2", 700, clock.now() - hours(24 * 20));
  auto result = sync_tab("2");

  EXPECT_TRUE(result.ok);
  EXPECT_EQ(store.meta.size(), 700u);  // nothing lost, repeats absorbed by the number
  auto bodies = query_bodies();
  auto targets = fake.requests_to(Endpoint::QueryMetadata);
  ASSERT_GE(bodies.size(), 3u);
  // numbers[299] is the 300th invoice, the last one before the cut. The new range starts at its
  // own date, not after it, so it can be returned twice, but another invoice with the same date is
  // not lost.
  EXPECT_EQ(bodies[2]["dateRange"]["from"], storage_date(numbers[299], store));
  // Offsets count within one range, so a new start date has to go back to page 0.
  EXPECT_NE(targets[2].target.find("pageOffset=0&"), std::string::npos);
}

TEST_F(SyncFixture, RateLimitMidWindowKeepsTheCheckpointOfTheLastStoredPage) {
  auto numbers = add_invoices("Subject1", 600, clock.now() - hours(24 * 5));
  bool scripted = false;
  auto result = sync_tab("1", [&](const SyncProgress& p) {
    // 500 means two full pages are stored, so the scripted 429 meets the third query. The flag
    // keeps a repeated report of 500 from scripting a second 429, which would be left over for the
    // next run.
    if (p.downloaded == 500 && !scripted) {
      fake.script(Endpoint::QueryMetadata, FakeResponse::too_many_requests(30, "Too Many Requests"));
      scripted = true;
    }
  });

  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.rate_limited);
  EXPECT_EQ(result.wait_seconds, 30);
  EXPECT_EQ(result.count, 500);
  EXPECT_EQ(result.message, "[429] Too Many Requests");
  EXPECT_EQ(_get_rate_limit_seconds_left("meta", clock), 30);
  std::string checkpoint = store.hwm.at("Subject1");
  EXPECT_EQ(checkpoint, storage_date(numbers[499], store));
  // Compares the whole object, so an extra key such as auth_expired would fail here too.
  EXPECT_EQ(to_json(result), (nlohmann::json{{"ok", false}, {"tab", "1"}, {"message", "[429] Too Many Requests"},
                                             {"rate_limited", true}, {"wait_seconds", 30}, {"count", 500}}));

  // The next run asks from that checkpoint and finds the rest.
  size_t before = query_bodies().size();
  auto again = sync_tab("1");
  EXPECT_TRUE(again.ok);
  // The fake keeps the queries of both runs in one list, so the index taken before the second run
  // points at its first query.
  EXPECT_EQ(query_bodies()[before]["dateRange"]["from"], checkpoint);
  EXPECT_EQ(store.meta.size(), 600u);
}

TEST_F(SyncFixture, FailedQueriesGiveTheirResults) {
  struct Case {
    FakeResponse answer;
    std::string message;
    bool rate_limited, auth_expired;
  };
  // The last two answers are 429 without JSON: an empty body gives the program's own message with
  // a 15 second wait, while a plain text body is passed on as the message.
  const std::vector<Case> cases = {
      {FakeResponse::unauthorized(), "Sesja KSeF wygasła (401). Zaloguj się ponownie.", false, true},
      {FakeResponse::bad_request(21405, "Błąd walidacji"), "Błąd pobierania metadanych z KSeF.", false, false},
      {FakeResponse{429, "", "text/plain", {}}, "429: limit zapytań KSeF aktywny. Spróbuj za 15s.", true, false},
      {FakeResponse{429, "Spróbuj ponownie po 45 sekundach.", "text/plain", {}}, "Spróbuj ponownie po 45 sekundach.", true, false},
  };
  for (const auto& c : cases) {
    // The limit state outlives a run. Without the reset, the wait and message of one 429 case
    // could carry over into the next.
    _reset_rate_limit_state();
    fake.script(Endpoint::QueryMetadata, c.answer);
    std::vector<std::string> statuses;
    auto result = sync_tab("3", [&](const SyncProgress& p) { statuses.push_back(p.status); });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.rate_limited, c.rate_limited);
    EXPECT_EQ(result.auth_expired, c.auth_expired);
    // auth_expired and wait_seconds are optional keys: they appear only in the outcome they belong
    // to, not as false or 0.
    EXPECT_EQ(to_json(result).contains("auth_expired"), c.auth_expired);
    EXPECT_EQ(to_json(result).contains("wait_seconds"), c.rate_limited);
    if (c.rate_limited) EXPECT_EQ(statuses.back(), "waiting");
    if (c.auth_expired) EXPECT_EQ(statuses.back(), "auth_error");
  }
}

TEST_F(SyncFixture, AnswerThatIsNotJsonStopsTheRunAndKeepsTheCheckpointReached) {
  auto numbers = add_invoices("Subject1", 300, clock.now() - hours(24));
  bool scripted = false;
  // The unreadable answer leaves sync_tab as an exception, so there is no result to inspect. What
  // remains is the checkpoint saved together with the first page of 250.
  EXPECT_ANY_THROW(sync_tab("1", [&](const SyncProgress& p) {
    if (p.downloaded == 250 && !scripted) {
      fake.script(Endpoint::QueryMetadata, FakeResponse{200, "<html>proxy</html>", "text/html", {}});
      scripted = true;
    }
  }));
  EXPECT_EQ(store.hwm.at("Subject1"), storage_date(numbers[249], store));
}

TEST_F(SyncFixture, MetadataObjectThatIsNotUtf8IsStoredWithItsBytesReplaced) {
  const std::string date = _format_ksef_datetime(clock.now() - hours(2));
  // The seller's name holds the single bytes B3, F3 and BC, which are not valid UTF-8 where they
  // stand. The literal is split before the d because a hex escape takes in every hex digit that
  // follows, and d is one.
  const std::string page = R"({"hasMore":false,"isTruncated":false,"permanentStorageHwmDate":")" + date +
                           R"(","invoices":[{"ksefNumber":"X-1","permanentStorageDate":")" + date +
                           "\",\"seller\":{\"nip\":\"5265877635\",\"name\":\"Hurtownia \xB3\xF3" "d\xBC\"}},"
                           R"({"ksefNumber":"X-2","permanentStorageDate":")" + date + R"("}]})";
  fake.script(Endpoint::QueryMetadata, FakeResponse{200, page, "application/json", {}});
  auto result = sync_tab("2");
  EXPECT_TRUE(result.ok) << result.message;
  ASSERT_EQ(store.meta.count("X-1"), 1u);
  // Each of the three bad bytes becomes one U+FFFD, written EF BF BD in UTF-8, and the letters
  // around them stay.
  EXPECT_EQ(store.metadata.at("X-1")["seller"]["name"].get<std::string>(),
            "Hurtownia \xEF\xBF\xBD\xEF\xBF\xBD" "d\xEF\xBF\xBD");
  EXPECT_EQ(store.meta.count("X-2"), 1u);
  EXPECT_EQ(store.hwm.count("Subject2"), 1u) << "the checkpoint moves on past the page";
}

TEST_F(SyncFixture, OldCheckpointIsFetchedInRangesKsefAccepts) {
  // 200 days split into ranges of 89, 89 and 22 days, which makes three queries. The invoice from
  // 150 days ago lies on day 50, in the first range, and the one from 50 days ago on day 150, in
  // the second; the third is empty.
  store.hwm["Subject2"] = _format_ksef_datetime(clock.now() - hours(24 * 200));
  add_invoices("Subject2", 1, clock.now() - hours(24 * 150));
  add_invoices("Subject2", 1, clock.now() - hours(24 * 50));
  auto result = sync_tab("2");
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.count, 2);
  EXPECT_EQ(query_bodies().size(), 3u);
}

TEST_F(SyncFixture, InvoiceStoredJustAfterAWindowEndIsFetchedByTheNextWindow) {
  // KSeF's dates carry milliseconds: an invoice half a second after the first window's end.
  std::string date_from = _format_ksef_datetime(clock.now() - hours(24 * 100)).substr(0, 10);
  // The start is a bare date, so the first window runs from midnight for 89 days. Cutting off the
  // time puts the start between 100 and 101 days back, which leaves a short second window.
  auto first_end = _parse_iso_datetime(date_from + "T00:00:00Z")->instant + hours(24 * 89);
  std::string stored = _format_ksef_datetime(first_end);
  // The formatter writes whole seconds, so the half second is put in by hand: 00:00:00+00:00
  // becomes 00:00:00.500+00:00.
  stored.replace(stored.find("+00:00"), 6, ".500+00:00");
  fake.add_invoice({{"ksefNumber", "EDGE-1"}, {"permanentStorageDate", stored}}, "<Faktura/>", "Subject1");

  auto result = sync_tab("1", nullptr, date_from);
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.count, 1);
  EXPECT_TRUE(store.meta.count("EDGE-1"));
  auto bodies = query_bodies();
  ASSERT_EQ(bodies.size(), 2u);
  // If the second window began a full second after the first one's end, EDGE-1 would fall between
  // them.
  EXPECT_EQ(bodies[1]["dateRange"]["from"], bodies[0]["dateRange"]["to"]);
}

TEST_F(SyncFixture, NothingNewAndUnknownTab) {
  std::vector<SyncProgress> updates;
  auto empty = sync_tab("4", [&](const SyncProgress& p) { updates.push_back(p); });
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.message, "Brak nowych faktur do pobrania.");
  EXPECT_EQ(updates.back().message, "Brak nowych faktur.");
  // Tab 4 is sent to KSeF as SubjectAuthorized, while its checkpoint is kept under Subject4.
  EXPECT_EQ(query_bodies()[0]["subjectType"], "SubjectAuthorized");
  EXPECT_TRUE(store.hwm.count("Subject4"));  // an empty complete window still moves the checkpoint

  // An unknown tab comes back as a failed result, not as an exception.
  auto unknown = sync_tab("9");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.message, "Nieobsługiwana zakładka: 9");
}
