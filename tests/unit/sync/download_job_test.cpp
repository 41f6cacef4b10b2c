// "Pobierz z KSeF" against the fake: a long history arrives whole by export, a few new invoices
// by number, bad packages store nothing and keep the checkpoint, a crash resumes from the
// checkpoint without repeats, KSeF's limits are waited out, and the login renews itself or
// asks for a new one.
#include "support/temp_dir.h"
#include "sync/download_tab.h"
#include "sync/ksef_download_job.h"
#include "sync/sync_jobs.h"
#include "sync/sync_settings.h"
#include "sync_fixture.h"

using namespace invoice_sync;
using namespace synctest;
using fake_ksef::Endpoint;
using fake_ksef::ExportFault;
using fake_ksef::FakeResponse;
using nlohmann::json;
using std::chrono::hours;

namespace {

constexpr auto DAY = hours(24);

// The record at every one-second sleep of the job's countdowns (polls sleep too).
class RecordingClock : public testsupport::FakeClock {
 public:
  using FakeClock::FakeClock;
  // The snapshot is taken before the base class sleeps, so a wait of three seconds is seen as 3,
  // 2, 1. The status check keeps out one-second sleeps that are polls, and nothing is recorded
  // until run() has set job_id.
  void sleep_for(std::chrono::milliseconds d) override {
    if (d == std::chrono::seconds(1) && !job_id.empty()) {
      auto job = *sync_job_snapshot(job_id);
      if (job["status"] == "waiting_rate_limit") countdown.push_back(job);
    }
    FakeClock::sleep_for(d);
  }
  std::string job_id;
  std::vector<json> countdown;
};

// The first ten characters of the timestamp are its YYYY-MM-DD date, the form in which run() takes
// a start date.
std::string day_text(std::chrono::system_clock::time_point at) { return _format_ksef_datetime(at).substr(0, 10); }

// Runs the real job synchronously against the fixture's fake KSeF and in-memory store, with a
// clock the test controls. Tests arrange faults on the fake or hooks on the store, call run(),
// then compare the returned job record with what the store kept and what the fake was asked.
class DownloadJob : public SyncFixture {
 protected:
  // Registers the job, runs it to its end and returns its last record. An empty date_from lets the
  // job choose its own start. The id goes to the clock before the job starts, so that countdowns
  // are recorded from the first wait. Tokens are dropped afterwards, so a second run in the same
  // test logs in afresh.
  json run(const std::string& date_from = "") {
    auto registration = register_sync_job(NIP, DOWNLOAD_JOB_MODE);
    EXPECT_TRUE(registration.created);
    clock.job_id = registration.job_id;
    if (!tokens) tokens = login();
    _run_download_job({registration.job_id, NIP, tokens, date_from}, services());
    tokens.reset();
    return *sync_job_snapshot(registration.job_id);
  }
  // The callback notes what the tokens report about the login: a new login after a renewal, or
  // nullopt when it is given up.
  std::shared_ptr<ksef::KsefTokens> login() {
    return std::make_shared<ksef::KsefTokens>(fake.base_url(), ksef::login_from_redemption(fake.issue_login()), clock,
                                              [this](const std::optional<ksef::KsefLogin>& renewed) { heard.push_back(renewed); });
  }
  SyncServices services() {
    // The deleter does nothing because the fixture owns the store; the shared_ptr merely satisfies
    // the interface and must not outlive the test.
    return {std::shared_ptr<InvoiceStorePort>(&store, [](InvoiceStorePort*) {}), &clock, fake.base_url()};
  }
  // The JSON bodies of the exports the fake was asked for, in order.
  std::vector<json> exports() const {
    std::vector<json> out;
    for (const auto& r : fake.requests_to(Endpoint::Export)) out.push_back(json::parse(r.body));
    return out;
  }
  // `count` invoices of the subject spread over the last `days` days.
  std::vector<std::string> history(const std::string& subject, int count, int days) {
    // Integer seconds between invoices: 60 invoices over 20 days are 8 hours apart. The first lies
    // 30 seconds inside the period and the last one step before its end, so none is dated in the
    // future. Numbers come back oldest first, which the crash test relies on.
    auto step = std::chrono::duration_cast<std::chrono::seconds>(DAY * days) / count;
    auto first = clock.now() - DAY * days + std::chrono::seconds(30);
    auto numbers = add_invoices(subject, count, first, step);
    for (int i = 0; i < count; ++i) dates[numbers[i]] = _format_ksef_datetime(first + step * i);
    return numbers;
  }
  // The ASSERT stops at a missing invoice before at() would throw. Subject and tab are given
  // separately because the store keeps the subject with the metadata and the tab with the XML.
  void expect_whole(const std::vector<std::string>& numbers, const std::string& subject, const std::string& tab) {
    for (const auto& number : numbers) {
      ASSERT_TRUE(store.xml.count(number)) << number;
      EXPECT_EQ(store.xml.at(number), std::make_pair(tab, "<Faktura>" + number + "</Faktura>")) << number;
      EXPECT_EQ(store.meta.at(number).first, subject) << number;
    }
  }

  RecordingClock clock{whole_second_now()};
  std::shared_ptr<ksef::KsefTokens> tokens;
  // An empty entry means the login was given up.
  std::vector<std::optional<ksef::KsefLogin>> heard;
  std::map<std::string, std::string> dates;  // storage dates of the invoices history() made
};

TEST_F(DownloadJob, AHistoryOfFiveThousandInvoicesOverThreeTabsArrivesWholeByExport) {
  auto sales = history("Subject1", 2500, 200);
  auto purchases = history("Subject2", 2000, 200);
  auto other = history("Subject3", 500, 120);
  fake.set_export_package_limit(1000);
  fake.set_export_part_size(16 * 1024);

  // Starts 205 days back, so that the oldest invoice, 200 days old, lies safely inside the first
  // window.
  auto job = run(day_text(clock.now() - DAY * 205));

  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["success"], true) << job.dump();
  EXPECT_EQ(job["mode"], "ksef");
  EXPECT_EQ(job["downloaded_total"], 5000);
  EXPECT_EQ(job["message"], "Pobrano z KSeF faktur: 5000.");
  EXPECT_EQ(store.xml.size(), 5000u);
  expect_whole(sales, "Subject1", "1");
  expect_whole(purchases, "Subject2", "2");
  expect_whole(other, "Subject3", "3");
  // A truncated package is continued from its last date, inclusive, so the invoice at that date
  // may be saved a second time: at most one extra save for an export.
  EXPECT_LE(store.saves, 5000 + static_cast<int>(exports().size())) << "at most a truncated package's last one again";
  EXPECT_TRUE(fake.requests_to(Endpoint::Download).empty());
  EXPECT_TRUE(fake.requests_to(Endpoint::QueryMetadata).empty()) << "a history of 205 days goes to the export at once";

  // Adjacent windows of at most 89 days, each held at KSeF's high-water mark; a truncated package
  // goes on from its last date in the same window.
  std::map<std::string, std::vector<json>> by_subject;
  for (const auto& body : exports()) {
    EXPECT_EQ(body["filters"]["dateRange"]["restrictToPermanentStorageHwmDate"], true);
    by_subject[body["filters"]["subjectType"]].push_back(body["filters"]["dateRange"]);
  }
  // Four, although three subjects have invoices: the empty one is asked for too and gets its
  // checkpoint like the others.
  EXPECT_EQ(by_subject.size(), 4u);
  for (const auto& [subject, ranges] : by_subject) {
    for (size_t i = 1; i < ranges.size(); ++i) {
      // An equal end date marks the continuation of a truncated package. With a new end date, the
      // window must begin exactly where the last one ended, or invoices between the two would be
      // missed.
      bool same_window = ranges[i]["to"] == ranges[i - 1]["to"];
      if (!same_window) EXPECT_EQ(ranges[i]["from"], ranges[i - 1]["to"]) << subject << " window " << i;
    }
  }
  // Subject1 has 12.5 invoices a day, so a full 89-day window holds about 1,112 and is cut at
  // 1,000. The first window, with some 84 days of invoices, holds about 1,050 and is cut too.
  // Three windows and two continuations make five exports.
  EXPECT_GE(by_subject["Subject1"].size(), 5u);  // three windows, some of them cut at 1,000
  EXPECT_GT(store.part_commits.size(), exports().size()) << "a package of many parts is stored part by part";
  for (const char* subject : {"Subject1", "Subject2", "Subject3", "Subject4"}) EXPECT_TRUE(store.export_hwm.count(subject));
}

TEST_F(DownloadJob, AFewNewInvoicesComeByNumberAndNoExportIsAsked) {
  for (const char* subject : {"Subject1", "Subject2", "Subject3", "Subject4"}) {
    // A checkpoint only a day old for all four subjects is what makes the job choose the metadata
    // query over the export.
    store.export_hwm[subject] = _format_ksef_datetime(clock.now() - DAY);
  }
  auto fresh = add_invoices("Subject2", 3, clock.now() - hours(5));
  auto job = run();
  EXPECT_EQ(job["success"], true) << job.dump();
  EXPECT_EQ(job["downloaded_total"], 3);
  expect_whole(fresh, "Subject2", "2");
  EXPECT_TRUE(fake.requests_to(Endpoint::Export).empty());
  EXPECT_EQ(fake.requests_to(Endpoint::QueryMetadata).size(), 4u);
  EXPECT_EQ(fake.requests_to(Endpoint::Download).size(), 3u);
  // The timestamps share one fixed-width format, so comparing them as text compares the times. The
  // checkpoint has moved from a day ago to within the last two hours, past the new invoices.
  EXPECT_GT(store.export_hwm.at("Subject2"), _format_ksef_datetime(clock.now() - hours(2)));

  // The request log runs on across both runs, so a count still at 3 means the second run fetched
  // nothing again.
  auto again = run();
  EXPECT_EQ(again["message"], "Brak nowych faktur w KSeF.");
  EXPECT_EQ(fake.requests_to(Endpoint::Download).size(), 3u);
}

TEST_F(DownloadJob, ABadPackageIsReportedStoresNothingAndKeepsTheCheckpoint) {
  auto numbers = history("Subject1", 40, 20);
  fake.set_export_part_size(900);
  const std::pair<ExportFault, const char*> cases[] = {
      {ExportFault::UndecryptablePart, "nie daje się odszyfrować kluczem eksportu"},
      {ExportFault::DamagedZip, "Paczka faktur z KSeF jest uszkodzona"},
      {ExportFault::PathOutside, "zawiera plik spoza swojego folderu: ../"},
      {ExportFault::WrongHash, "różni się od swoich metadanych (skrót SHA-256)"},
  };
  // The cases share one store. They can follow one another because each must leave it empty and
  // without a checkpoint, so the next run asks for the same 40 invoices.
  for (const auto& [fault, message] : cases) {
    SCOPED_TRACE(message);
    fake.set_export_fault(fault, 25);
    auto job = run(day_text(clock.now() - DAY * 30));
    // A bad package is an orderly end: the status is "done" and success is false. The status
    // "error" is what an exception out of the store gives.
    EXPECT_EQ(job["status"], "done");
    EXPECT_EQ(job["success"], false);
    EXPECT_NE(job["message"].get<std::string>().find(message), std::string::npos) << job["message"];
    // rfind with position 0 tests for a prefix: the message must open with the name of the tab
    // that failed.
    EXPECT_EQ(job["message"].get<std::string>().rfind("Sprzedażowe: ", 0), 0u);
    EXPECT_TRUE(store.xml.empty());
    EXPECT_TRUE(store.meta.empty());
    EXPECT_FALSE(store.export_hwm.count("Subject1"));
  }
  // With a million polls pending the package is not ready before the job's own limit of 20
  // minutes. Those minutes pass on the fake clock.
  fake.set_export_pending_polls(1000000);
  fake.set_export_fault(ExportFault::None);
  auto stuck = run(day_text(clock.now() - DAY * 30));
  EXPECT_NE(stuck["message"].get<std::string>().find("nie przygotował paczki faktur w ciągu 20 minut"), std::string::npos);
  EXPECT_TRUE(store.meta.empty());
  EXPECT_FALSE(store.export_hwm.count("Subject1"));

  // The same invoices now arrive whole, so none of the failed runs left anything behind that makes
  // the job skip them.
  fake.set_export_pending_polls(1);
  auto good = run(day_text(clock.now() - DAY * 30));
  EXPECT_EQ(good["success"], true) << good.dump();
  expect_whole(numbers, "Subject1", "1");
}

TEST_F(DownloadJob, AnInvoiceThePackageLeftOutIsDownloadedByNumber) {
  auto numbers = history("Subject2", 30, 20);
  // The package lists invoice 7 but lacks its XML. The job must notice the gap and fetch that one
  // by number, hence the single download, whose target holds numbers[7].
  fake.set_export_fault(ExportFault::MissingXml, 7);
  auto job = run(day_text(clock.now() - DAY * 30));
  EXPECT_EQ(job["success"], true) << job.dump();
  expect_whole(numbers, "Subject2", "2");
  auto downloads = fake.requests_to(Endpoint::Download);
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_NE(downloads[0].target.find(numbers[7]), std::string::npos);
}

TEST_F(DownloadJob, AnInvoiceOverTheSizeBoundIsKeptWithoutItsXml) {
  auto numbers = history("Subject1", 20, 20);
  const std::string big = "9999999999-20260101-00000000BIG0-00";
  // The two tags add 19 bytes to a body already at the bound, so this XML is just too large. The
  // metadata must still be stored and the log must name the invoice, while the other 20 arrive as
  // usual.
  fake.add_invoice({{"ksefNumber", big}, {"permanentStorageDate", _format_ksef_datetime(clock.now() - DAY)}},
                   "<Faktura>" + std::string(MAX_INVOICE_XML_BYTES, 'x') + "</Faktura>", "Subject1");
  auto job = run(day_text(clock.now() - DAY * 30));
  EXPECT_EQ(job["success"], true) << job.dump();
  expect_whole(numbers, "Subject1", "1");
  EXPECT_TRUE(store.meta.count(big));
  EXPECT_FALSE(store.xml.count(big));
  EXPECT_NE(job["logs"].dump().find(oversized_xml_message(big)), std::string::npos);
}

TEST_F(DownloadJob, ACrashBetweenPartsResumesFromTheCheckpointWithoutRepeats) {
  auto numbers = history("Subject1", 60, 20);
  fake.set_export_part_size(700);
  // The hook runs after a part is committed. Throwing at the third commit leaves some parts stored
  // and the rest of the package lost, as a crash would.
  store.after_part = [](int commits) {
    if (commits == 3) throw std::runtime_error("awaria w połowie paczki");
  };
  auto crashed = run(day_text(clock.now() - DAY * 30));
  EXPECT_EQ(crashed["status"], "error");
  const size_t kept = store.meta.size();
  ASSERT_GT(kept, 0u);
  ASSERT_LT(kept, numbers.size());
  const std::string checkpoint = store.export_hwm.at("Subject1");
  for (size_t i = 0; i < kept; ++i) EXPECT_TRUE(store.meta.count(numbers[i])) << "parts are kept in their order";
  // With 10 invoices kept, numbers[0] to numbers[9], the checkpoint must be the date of
  // numbers[10]. A later one would skip invoices, an earlier one would fetch stored ones again.
  EXPECT_EQ(checkpoint, dates.at(numbers[kept])) << "the checkpoint is the date of the first invoice not stored yet";

  store.after_part = nullptr;
  // The fake's log keeps the crashed run's exports, so this count is the index of the resumed
  // run's first export.
  const size_t asked_before = fake.requests_to(Endpoint::Export).size();
  auto resumed = run();
  EXPECT_EQ(resumed["success"], true) << resumed.dump();
  expect_whole(numbers, "Subject1", "1");
  // The counter covers both runs: 60 saves for 60 invoices.
  EXPECT_EQ(store.saves, static_cast<int>(numbers.size())) << "nothing stored twice";
  EXPECT_EQ(exports()[asked_before]["filters"]["dateRange"]["from"], checkpoint);
}

TEST_F(DownloadJob, KsefsLimitsAreWaitedOutWithACountdown) {
  history("Subject1", 30, 20);
  // One refusal with a wait of 3 seconds must give three snapshots, counting down 3, 2, 1, and the
  // job then repeats the request by itself.
  fake.script(Endpoint::Export, FakeResponse::too_many_requests(3, "Too Many Requests"));
  auto job = run(day_text(clock.now() - DAY * 30));
  EXPECT_EQ(job["success"], true) << job.dump();
  ASSERT_EQ(clock.countdown.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(clock.countdown[i]["wait_seconds"], 3 - i);
    EXPECT_EQ(clock.countdown[i]["current_tab"], "1");
  }
  EXPECT_NE(job["logs"].dump().find("Wznowienie 1/6."), std::string::npos);
  EXPECT_EQ(store.xml.size(), 30u);
}

TEST_F(DownloadJob, UnderTheDocumentedLimitsAManyPackageHistoryStillArrives) {
  auto numbers = history("Subject1", 2100, 20);
  fake.set_export_package_limit(100);  // 21 exports: more than KSeF's 16 a minute and 20 an hour
  fake.use_documented_limits();
  // The fake must measure its limits on the test's clock. On real time the minute and the hour
  // would not pass while the job sleeps on the fake clock, and it would be refused again after its
  // waits.
  fake.set_limits_clock([this] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
  });
  auto job = run(day_text(clock.now() - DAY * 30));
  EXPECT_EQ(job["success"], true) << job.dump();
  expect_whole(numbers, "Subject1", "1");
  EXPECT_GE(clock.countdown.size(), 60u) << "the minute and the hour waited out";
  const int packages = static_cast<int>(exports().size());
  EXPECT_GE(packages, 21);
  EXPECT_LE(store.saves, 2100 + packages) << "at most each truncated package's last invoice comes again";
}

TEST_F(DownloadJob, ATokenThatExpiresDuringTheRunIsRenewedAndTheRunFinishes) {
  auto numbers = history("Subject1", 40, 20);
  fake.set_export_part_size(700);
  // The tokens expire once the first part is stored, with the rest of the run still ahead. One
  // refresh must be enough for all of it, and the new login must reach the callback so that its
  // owner can keep it.
  store.after_part = [this](int commits) {
    if (commits == 1) fake.expire_access_tokens();
  };
  auto job = run(day_text(clock.now() - DAY * 30));
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["success"], true) << job.dump();
  expect_whole(numbers, "Subject1", "1");
  EXPECT_EQ(fake.requests_to(Endpoint::Refresh).size(), 1u);
  ASSERT_EQ(heard.size(), 1u);
  ASSERT_TRUE(heard[0]);
  EXPECT_EQ(job.dump().find(heard[0]->access_token), std::string::npos) << "no token in the record";
}

TEST_F(DownloadJob, ARefreshThatFailsAsksForALogin) {
  history("Subject1", 40, 20);
  // With the refresh token revoked as well, the job cannot recover by itself. It must end in its
  // own state, "reauth_required", and report the login as given up through an empty callback
  // value.
  store.after_part = [this](int commits) {
    if (commits == 1) {
      fake.expire_access_tokens();
      fake.revoke_refresh_tokens();
    }
  };
  auto job = run(day_text(clock.now() - DAY * 30));
  EXPECT_EQ(job["status"], "reauth_required");
  EXPECT_EQ(job["requires_reauth"], true);
  EXPECT_EQ(job["message"], "Sesja KSeF wygasła (401). Zaloguj się ponownie.");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_FALSE(heard[0]) << "the login is given up";
}

TEST_F(DownloadJob, ASubjectKsefDoesNotExportComesTheMetadataWayAndByNumber) {
  // KSeF's name for this subject differs from the store's: what is added as SubjectAuthorized is
  // kept as Subject4 under tab 4. With its exports refused, all 15 invoices need a download of
  // their own.
  auto authorised = history("SubjectAuthorized", 15, 20);
  fake.refuse_exports_for("SubjectAuthorized");
  auto job = run(day_text(clock.now() - DAY * 30));
  EXPECT_EQ(job["success"], true) << job.dump();
  expect_whole(authorised, "Subject4", "4");
  EXPECT_EQ(fake.requests_to(Endpoint::Download).size(), 15u);
}

TEST_F(DownloadJob, TheFirstExportStartsBeforeMetadataStoredWithoutXml) {
  const auto old = clock.now() - DAY * 150;
  // The entry has metadata but no XML. The export must reach back to its date, 150 days ago,
  // although the user asked for 30 days; otherwise its XML would stay missing. With neither a date
  // nor such an entry, the start is 89 days back.
  store.meta["OLD-1"] = {"Subject2", _format_ksef_datetime(old)};
  const std::string start = first_export_start("Subject2", day_text(clock.now() - DAY * 30), store, clock.now());
  EXPECT_EQ(start, _format_ksef_datetime(old));
  EXPECT_EQ(first_export_start("Subject1", "", store, clock.now()), _format_ksef_datetime(clock.now() - DAY * 89));
}

}  // namespace
