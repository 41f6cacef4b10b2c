// The background job run on the test's thread: the countdown in its record, resumes after 429,
// the resume limit, 401, the final record, and the registry's one-job-per-NIP rule.
#include "sync_fixture.h"
#include "sync/sync_job.h"
#include "sync/sync_jobs.h"
#include "support/temp_dir.h"
#include "core/log.h"

using namespace invoice_sync;
using namespace synctest;
using fake_ksef::Endpoint;
using fake_ksef::FakeResponse;
using std::chrono::hours;

namespace {

// A fake clock that takes a copy of the job's record at every one-second sleep of the countdown.
class RecordingClock : public testsupport::FakeClock {
 public:
  using FakeClock::FakeClock;
  // The snapshot is taken before the time moves, so it shows the record as it stood ahead of that
  // second. Sleeps of another length, such as the half-second pause after a call, leave none. The
  // snapshot is dereferenced unchecked, so job_id must name a registered job or be empty.
  void sleep_for(std::chrono::milliseconds d) override {
    if (d == std::chrono::seconds(1) && !job_id.empty()) snapshots.push_back(*sync_job_snapshot(job_id));
    FakeClock::sleep_for(d);
  }
  std::string job_id;
  std::vector<nlohmann::json> snapshots;
};

class SyncJob : public SyncFixture {
 protected:
  // Registers a job, runs it to its end on this thread and returns the final record. It can be
  // called several times in one test, because each job has finished before the next one asks for
  // the same NIP.
  nlohmann::json run(const std::string& mode, const std::string& tab = "1") {
    auto registration = register_sync_job(NIP, mode);
    EXPECT_TRUE(registration.created);
    job_clock.job_id = registration.job_id;
    _run_sync_job({registration.job_id, token, NIP, mode, tab}, services());
    return *sync_job_snapshot(registration.job_id);
  }
  SyncServices services() {
    // The fixture owns the store, so the shared pointer gets a deleter that does nothing; the
    // default one would try to delete a member of the fixture.
    return {std::shared_ptr<InvoiceStorePort>(&store, [](InvoiceStorePort*) {}), &job_clock, fake.base_url()};
  }
  RecordingClock job_clock{whole_second_now()};
};

}  // namespace

TEST_F(SyncJob, WaitsOutA429WithACountdownInItsRecordAndResumes) {
  add_invoices("Subject1", 600, job_clock.now() - hours(48));
  fake.script(Endpoint::QueryMetadata, FakeResponse::too_many_requests(3, "Too Many Requests"));
  auto job = run("current", "1");
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["success"], true);
  EXPECT_EQ(job["downloaded_total"], 600);
  EXPECT_EQ(job["message"], "Pobrano nowych metadanych: 600");
  EXPECT_EQ(job["wait_seconds"], 0);
  ASSERT_EQ(job_clock.snapshots.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(job_clock.snapshots[i]["status"], "waiting_rate_limit");
    // Retry-After 3 gives 3, 2, 1: the number falls by one for each second slept, and the final
    // record shows 0 once the wait is over.
    EXPECT_EQ(job_clock.snapshots[i]["wait_seconds"], 3 - i);
    EXPECT_EQ(job_clock.snapshots[i]["message"], "[429] Too Many Requests");
  }
  auto logs = job["logs"].dump();
  EXPECT_NE(logs.find("[429] Too Many Requests Wznowienie 1/6."), std::string::npos);
}

// Time passes while the program works, not only while it sleeps: every reading of the clock
// moves it on a little, as a loaded machine would.
class CreepingClock : public testsupport::FakeClock {
 public:
  using FakeClock::FakeClock;
  std::chrono::system_clock::time_point now() override {
    advance(std::chrono::milliseconds(20));
    return FakeClock::now();
  }
};

TEST_F(SyncJob, ResumesOnlyOnceTheWholeRetryAfterHasPassedSinceTheAnswer) {
  CreepingClock creeping{whole_second_now()};
  fake.script(Endpoint::QueryMetadata, FakeResponse::too_many_requests(3, "Too Many Requests"));
  auto registration = register_sync_job(NIP, "current");
  std::vector<std::chrono::system_clock::time_point> asked;
  // The hook runs when the store has a page, which makes its first entry the time of the resumed
  // query's answer; the 429 brings no page.
  store.after_page = [&](int) { asked.push_back(creeping.now()); };
  auto before = creeping.now();
  _run_sync_job({registration.job_id, token, NIP, "current", "1"},
                {std::shared_ptr<InvoiceStorePort>(&store, [](InvoiceStorePort*) {}), &creeping, fake.base_url()});
  auto job = *sync_job_snapshot(registration.job_id);
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(fake.requests_to(Endpoint::QueryMetadata).size(), 2u);  // one 429, one resume that succeeds
  ASSERT_FALSE(asked.empty());
  // The resumed query came at least the three seconds KSeF asked for after its 429 answer (the
  // store sees that query's answer after the half-second pause that follows every call).
  EXPECT_GE(asked.front() - before, std::chrono::milliseconds(3500));
  int slept_seconds = 0;
  // Adds one for each sleep of exactly a second and leaves out the shorter pauses. Time lost
  // between the readings must not add a fourth step to the countdown.
  for (auto d : creeping.sleeps()) slept_seconds += d == std::chrono::seconds(1);
  EXPECT_EQ(slept_seconds, 3);
}

TEST_F(SyncJob, ResumeAfterTwoPagesAddsTheSecondRunToTheTotal) {
  auto numbers = add_invoices("Subject1", 600, job_clock.now() - hours(48));
  bool scripted = false;
  store.after_page = [&](int saves) {
    // Scripted from inside the hook so that the 429 meets the third query: two pages of 250 are
    // stored by then. The flag keeps a later page from scripting it again.
    if (saves == 500 && !scripted) {
      fake.script(Endpoint::QueryMetadata, FakeResponse::too_many_requests(2, "Too Many Requests"));
      scripted = true;
    }
  };
  auto job = run("current", "1");

  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["success"], true);
  ASSERT_EQ(job_clock.snapshots.size(), 2u);
  EXPECT_EQ(job_clock.snapshots[0]["downloaded_total"], 500);  // the first run's count, kept while waiting
  auto bodies = query_bodies();
  // Bodies 0 and 1 are the two pages, 2 is the query answered with 429 and 3 is the resumed one.
  // Its range starts at the date of the 500th invoice, index 499.
  EXPECT_EQ(bodies[3]["dateRange"]["from"], store.meta.at(numbers[499]).second);  // resumed from the checkpoint
  // The range includes its start, so the second run brings the 500th invoice again with the last
  // 100: 500 + 101 = 601. The store keys by number and still holds 600.
  EXPECT_EQ(job["downloaded_total"], 600 + 1);  // the object at the checkpoint is stored again
  EXPECT_EQ(store.meta.size(), 600u);
}

TEST_F(SyncJob, SeventhConsecutive429EndsTheTabAfterSixResumes) {
  for (int i = 0; i < 7; ++i) fake.script(Endpoint::QueryMetadata, FakeResponse::too_many_requests(1, "Too Many Requests"));
  auto job = run("all");
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["success"], false);
  EXPECT_EQ(job["message"], "Przekroczono maksymalną liczbę wznowień po 429 (6).");
  ASSERT_EQ(job["results"].size(), 1u);  // the job stops after this tab
  EXPECT_EQ(job["results"][0], (nlohmann::json{{"ok", false}, {"tab", "1"}, {"count", 0}, {"rate_limited", true},
                                               {"wait_seconds", 1}, {"message", "Przekroczono maksymalną liczbę wznowień po 429 (6)."}}));
  EXPECT_EQ(job["wait_seconds"], 1);
  // The first query and six resumes make 7, one for each scripted 429; tabs 2 to 4 were not asked
  // about.
  EXPECT_EQ(fake.requests_to(Endpoint::QueryMetadata).size(), 7u);
  EXPECT_NE(job["logs"].dump().find("Wznowienie 6/6."), std::string::npos);
}

TEST_F(SyncJob, ResumeLimitSetting) {
  {
    // The inner block ends this setting before the next one is made. With the limit at 1, the
    // first 429 is followed by one resume, and the second 429 ends the run.
    testsupport::ScopedEnv limit("KSEF_RATE_LIMIT_RESUME_MAX_ATTEMPTS", "0");  // counts as 1
    for (int i = 0; i < 2; ++i) fake.script(Endpoint::QueryMetadata, FakeResponse::too_many_requests(1, "x"));
    EXPECT_EQ(run("current")["message"], "Przekroczono maksymalną liczbę wznowień po 429 (1).");
  }
  // A value that is no number does not fall back to the default of six: the job ends with an
  // error, yet finished, so its NIP is free again.
  testsupport::ScopedEnv limit("KSEF_RATE_LIMIT_RESUME_MAX_ATTEMPTS", "sześć");
  auto job = run("current");
  EXPECT_EQ(job["status"], "error");
  EXPECT_EQ(job["finished"], true);
  EXPECT_EQ(job["message"].get<std::string>().rfind("Błąd synchronizacji: ", 0), 0u);
}

TEST_F(SyncJob, AllTabsInOrderAnd401StopsWithReauth) {
  add_invoices("Subject1", 2, job_clock.now() - hours(1));
  add_invoices("SubjectAuthorized", 1, job_clock.now() - hours(1));
  auto all = run("all");
  EXPECT_EQ(all["status"], "done");
  EXPECT_EQ(all["success"], true);
  EXPECT_EQ(all["downloaded_total"], 3);
  ASSERT_EQ(all["results"].size(), 4u);
  EXPECT_EQ(all["results"][3]["tab"], "4");
  EXPECT_EQ(all["current_tab"], "4");
  EXPECT_EQ(all["last_event"], "start");
  EXPECT_EQ(all["mode"], "all");
  EXPECT_EQ(all["requested_nip"], NIP);
  EXPECT_EQ(all.dump().find(token), std::string::npos) << "the access token must not reach the record";

  fake.revoke_access_tokens();
  auto expired = run("all");
  EXPECT_EQ(expired["status"], "reauth_required");
  EXPECT_EQ(expired["requires_reauth"], true);
  EXPECT_EQ(expired["success"], false);
  EXPECT_EQ(expired["message"], "Sesja KSeF wygasła (401). Zaloguj się ponownie.");
  EXPECT_EQ(expired["results"].size(), 1u);
}

TEST_F(SyncJob, KsefsReasonForAFailedQueryIsInTheLogAndOnTheConsoleWithoutTheToken) {
  std::vector<std::string> console;
  // The sink writes to a local vector, so it must be removed before the test returns. That happens
  // right after the run, ahead of the assertions, because a failing ASSERT leaves the function
  // early.
  core::set_log_sink([&](std::string_view, std::string_view line) { console.emplace_back(line); });
  // An answer that echoes the token must not carry it into a log.
  fake.script(Endpoint::QueryMetadata,
              FakeResponse::json(403, {{"title", "Forbidden"}, {"status", 403}, {"reasonCode", "missing-permissions"},
                                       {"detail", "Brak uprawnienia InvoiceRead dla " + token + "."}}));
  auto job = run("current", "1");
  core::set_log_sink(nullptr);

  EXPECT_EQ(job["status"], "done");
  // A 403 is a failure of the tab, not of the job: the status is done with success false, while a
  // 401 asks for a new login and a lost connection gives error.
  EXPECT_EQ(job["success"], false);
  EXPECT_EQ(job["message"], "Synchronizacja zakończona z błędami. Sprawdź logi.");
  const std::string reason =
      "Błąd pobierania metadanych z KSeF. HTTP 403: [missing-permissions] Forbidden: Brak uprawnienia InvoiceRead dla ***.";
  EXPECT_NE(std::find(job["logs"].begin(), job["logs"].end(), reason), job["logs"].end()) << job["logs"].dump();
  ASSERT_EQ(console.size(), 1u);
  EXPECT_EQ(console[0], "Zakładka 1 (Subject1): " + reason);
  EXPECT_EQ(job.dump().find(token), std::string::npos);
}

TEST_F(SyncJob, NetworkErrorEndsTheJobWithError) {
  auto registration = register_sync_job("1111111111", "current");
  // The base address points at port 1 of this computer, where no server is expected, so the query
  // fails without any HTTP answer.
  _run_sync_job({registration.job_id, token, "1111111111", "current", "1"},
                {std::shared_ptr<InvoiceStorePort>(&store, [](InvoiceStorePort*) {}), &job_clock, "http://127.0.0.1:1/v2"});
  auto job = *sync_job_snapshot(registration.job_id);
  EXPECT_EQ(job["status"], "error");
  EXPECT_EQ(job["wait_seconds"], 0);
  EXPECT_EQ(job["logs"].back(), job["message"]);
}

TEST(SyncJobs, OneUnfinishedJobPerNipAndLogsKeepTheLast20) {
  auto first = register_sync_job("2222222222", "current");
  ASSERT_TRUE(first.created);
  EXPECT_EQ(first.job_id.size(), 36u);
  // Index 14 is the first character of the third group of a UUID (8 + 1 + 4 + 1), the digit that
  // gives version 4, a random one.
  EXPECT_EQ(first.job_id[14], '4');
  auto second = register_sync_job("2222222222", "all");
  EXPECT_FALSE(second.created);
  EXPECT_EQ(second.job_id, first.job_id);
  EXPECT_TRUE(register_sync_job("3333333333", "current").created);

  auto job = *sync_job_snapshot(first.job_id);
  EXPECT_EQ(job["status"], "running");
  EXPECT_EQ(job["message"], "Rozpoczynam synchronizację...");
  EXPECT_EQ(job["logs"], nlohmann::json::array({"Rozpoczynam synchronizację..."}));
  // With the opening line this makes 26 entries. The oldest six go, the opening line and wpis 0 to
  // 4, so the log starts at wpis 5.
  for (int i = 0; i < 25; ++i) _append_sync_log(first.job_id, "wpis " + std::to_string(i));
  job = *sync_job_snapshot(first.job_id);
  ASSERT_EQ(job["logs"].size(), 20u);
  EXPECT_EQ(job["logs"][0], "wpis 5");

  _update_sync_job(first.job_id, {.finished = true});
  EXPECT_TRUE(register_sync_job("2222222222", "current").created);
  _update_sync_job("no-such-job", {.status = "done"});  // ignored
  EXPECT_FALSE(sync_job_snapshot("no-such-job"));
}
