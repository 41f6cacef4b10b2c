// The synchronisation endpoints over HTTP: login checks, the job's start, 409 and status, the
// request variant's flashes, stage 2 for all tabs and one tab, and the rate-limit status.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "fake_ksef.h"
#include "ksef/http_client.h"
#include "support/fake_clock.h"
#include "sync/ksef_datetime.h"
#include "sync/rate_limit_state.h"
#include "sync/sync_services.h"
#include "test_server.h"
#include "unit/sync/memory_store.h"
#include "web/ksef_login.h"

using fake_ksef::Endpoint;
using fake_ksef::FakeResponse;
using nlohmann::json;

namespace {

// The default login of these tests. A test that needs another taxpayer passes its own number to
// log_in.
constexpr const char* NIP = "5265877635";

// A fake clock whose first one-second sleep holds the job until the test releases it.
class HeldClock : public testsupport::FakeClock {
 public:
  using FakeClock::FakeClock;
  // Runs on the job's thread. The wait comes before the base class's sleep, so while the job is
  // held this sleep has not yet been counted by the clock.
  void sleep_for(std::chrono::milliseconds d) override {
    if (d == std::chrono::seconds(1)) {
      std::unique_lock lock(mutex_);
      held_ = true;
      changed_.notify_all();
      // Waiting gives up the mutex, so the test thread can enter wait_until_held and release.
      // Since released_ stays true, later one-second sleeps pass straight through.
      changed_.wait(lock, [this] { return released_; });
    }
    FakeClock::sleep_for(d);
  }
  // The flag is checked as well as the signal, so this returns at once when the job was held
  // before the test got here.
  void wait_until_held() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_; });
  }
  // A test that holds a job must call this, or the job's thread stays blocked.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false, released_ = false;
};

// Each test gets its own fake KSeF, clock, store and server. Members are destroyed in reverse
// order, so the server stops before the store, clock and fake that its requests use go away. The
// client is made from the server and must be declared after it.
class SyncRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    ksef::ksef_http_global_init();
    // The rate-limit state is global to the process, so a limit left by an earlier test would
    // block requests in this one.
    invoice_sync::_reset_rate_limit_state();
    invoice_sync::set_sync_services({store, &clock, fake.base_url()});
    token = fake.issue_access_token();
    client.get("/api/ksef-rate-limit-status");  // gives the client its session cookie
  }

  // Reaches the server-side session through the id in the client's cookie, so tests can change the
  // login without going through its pages.
  web::Session& session() {
    std::string cookie = client.cookie().substr(client.cookie().find('=') + 1);
    return *server.context().sessions->find_or_create(cookie).session;
  }
  // Writes the access token and the NIP but no refresh token, so a login made this way has nothing
  // to renew itself with.
  void log_in(const std::string& nip = NIP) {
    session().set("access_token", token);
    session().set("ksef_nip", nip);
  }
  // Numbers run from subject-0 upwards, for example Subject1-0 and Subject1-1, and later checks
  // name them. The storage date lies one hour before the fake clock's time.
  void add_invoices(const std::string& subject, int count) {
    for (int i = 0; i < count; ++i) {
      std::string number = subject + "-" + std::to_string(i);
      fake.add_invoice({{"ksefNumber", number},
                        {"permanentStorageDate", invoice_sync::_format_ksef_datetime(clock.now() - std::chrono::hours(1))}},
                       "<Faktura/>", subject);
    }
  }
  json body(const httplib::Result& r) { return json::parse(r->body); }
  // Taking the flashes empties them, so a test calls this without using the result to drop
  // messages of its preparation. Comparing the whole list also shows that no extra message was
  // added.
  std::vector<std::string> flashes() {
    std::vector<std::string> out;
    for (const auto& f : session().take_flashes()) out.push_back(f.category + ": " + f.text);
    return out;
  }
  // Polls the job until it has finished (the fake clock makes its waits instant).
  json wait_for_job(const std::string& id) {
    // Polls up to 2000 times with 2 ms of real time between them, at least 4 seconds in all, then
    // fails the test and returns a null value.
    for (int i = 0; i < 2000; ++i) {
      json job = body(client.get("/synchronizuj_faktury_status/" + id));
      if (job["finished"] == true) return job;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "job did not finish";
    return {};
  }

  fake_ksef::FakeKsef fake;
  testsupport::FakeClock clock{std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())};
  std::shared_ptr<synctest::MemoryStore> store = std::make_shared<synctest::MemoryStore>();
  testsupport::TestServer server;
  testsupport::TestServer::Client client = server.client();
  std::string token;
};

}  // namespace

TEST_F(SyncRoutes, EndpointsThatTalkToKsefNeedTheLogin) {
  session().set("access_token", token);  // a token without the NIP is not a login for stage 1
  auto sync = client.post_json("/synchronizuj_faktury", "{}");
  EXPECT_EQ(sync->status, 401);
  EXPECT_EQ(body(sync), (json{{"success", false}, {"message", "Najpierw zaloguj się do KSeF!"}}));
  // The GET variant answers a missing login with a redirect and a flash, where the JSON endpoint
  // above answers 401.
  auto request = client.get("/pobierz_faktury?tab=2");
  EXPECT_EQ(request->get_header_value("Location"), "/");
  EXPECT_EQ(flashes(), std::vector<std::string>{"warning: Najpierw zaloguj się do KSeF!"});

  // The XML endpoints are tried with the token gone as well, since the first half of the test left
  // it in the session.
  session().remove("access_token");
  auto xml = client.post_json("/pobierz_brakujace_xml", "");
  EXPECT_EQ(xml->status, 401);
  EXPECT_EQ(body(xml)["error"], "Najpierw zaloguj się do KSeF!");
  EXPECT_EQ(client.post_json("/dokoncz_xml?tab=3", "")->get_header_value("Location"), "/");
  // The refusals must come before any call to KSeF, so the fake has seen no request at all.
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(SyncRoutes, JobStartsWaitsOutA429AndFinishes) {
  add_invoices("Subject2", 3);
  add_invoices("Subject3", 1);
  log_in();
  // The scripted 429 is used up by one query, so the job has to wait two seconds of fake time and
  // ask again to succeed.
  fake.script(Endpoint::QueryMetadata, FakeResponse::too_many_requests(2, "Too Many Requests"));
  auto started = client.post_json("/synchronizuj_faktury?tab=3", R"({"mode": "all"})");
  ASSERT_EQ(started->status, 200);
  std::string id = body(started)["job_id"];
  EXPECT_EQ(body(started)["message"], "Synchronizacja została uruchomiona.");
  EXPECT_EQ(id.size(), 36u);

  json job = wait_for_job(id);
  EXPECT_EQ(job["success"], true);
  EXPECT_EQ(job["job_success"], true);
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["mode"], "all");
  // Three invoices of Subject2 and one of Subject3 make 4, which shows that mode "all" is not
  // narrowed by the tab=3 in the address.
  EXPECT_EQ(job["downloaded_total"], 4);
  EXPECT_EQ(job["message"], "Pobrano nowych metadanych: 4");
  // The job's status goes to the browser, so the access token must not appear anywhere in it.
  EXPECT_EQ(job.dump().find(token), std::string::npos);

  auto missing = client.get("/synchronizuj_faktury_status/no-such-job");
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(body(missing), (json{{"success", false}, {"message", "Nie znaleziono zadania synchronizacji."}}));
}

TEST_F(SyncRoutes, SecondPostWhileTheJobRunsGets409) {
  log_in("9999999999");
  // The job sleeps on this local clock through a pointer, so the test has to see the job finished
  // before the clock goes out of scope.
  HeldClock held(clock.now());
  invoice_sync::set_sync_services({store, &held, fake.base_url()});
  fake.script(Endpoint::QueryMetadata, FakeResponse::too_many_requests(600, "x"));
  std::string id = body(client.post_json("/synchronizuj_faktury", R"({"mode": "current", "tab": 2})"))["job_id"];
  held.wait_until_held();  // the job counts down its 429 wait now

  // The body isn't valid JSON, yet the answer is still 409 with the id of the running job, so the
  // page can attach to it.
  auto again = client.post_json("/synchronizuj_faktury", "not json");
  ASSERT_EQ(again->status, 409);
  EXPECT_EQ(body(again), (json{{"success", false}, {"job_id", id},
                               {"message", "Synchronizacja już trwa dla tego NIP. Podłączam do aktywnego zadania."}}));
  json waiting = body(client.get("/synchronizuj_faktury_status/" + id));
  EXPECT_EQ(waiting["status"], "waiting_rate_limit");
  // The full 600 seconds are still left because the job is held before its first second of waiting
  // has passed.
  EXPECT_EQ(waiting["wait_seconds"], 600);
  EXPECT_EQ(waiting["current_tab"], "2");
  EXPECT_EQ(waiting["finished"], false);
  // Releasing and then waiting for the end keeps the job from using the held clock after this test
  // returns.
  held.release();
  EXPECT_EQ(wait_for_job(id)["status"], "done");
}

TEST_F(SyncRoutes, RequestVariantFlashesItsResult) {
  add_invoices("Subject1", 2);
  log_in();
  // The date has blanks around it and must still be accepted.
  auto first = client.post_form("/pobierz_faktury?tab=1", {{"date_from", " 2020-01-01 "}});
  EXPECT_EQ(first->get_header_value("Location"), "/?tab=1");
  EXPECT_EQ(flashes(), std::vector<std::string>{"message: Pobrano i zsynchronizowano 2 faktur."});

  // The same two invoices are already stored, so a second run finds nothing new and reports it as
  // information, not as an error.
  client.get("/pobierz_faktury?tab=1");
  EXPECT_EQ(flashes(), std::vector<std::string>{"info: Brak nowych faktur do pobrania."});

  fake.script(Endpoint::QueryMetadata, FakeResponse::too_many_requests(30, "Too Many Requests"));
  client.get("/pobierz_faktury?tab=2");
  EXPECT_EQ(flashes(), std::vector<std::string>{"warning: [429] Too Many Requests"});
  // An unknown kind is answered as "meta". The fake clock has not moved since the 429, so all 30
  // seconds are left.
  json limit = body(client.get("/api/ksef-rate-limit-status?kind=cokolwiek"));
  EXPECT_EQ(limit, (json{{"success", true}, {"kind", "meta"}, {"active", true}, {"seconds_left", 30},
                         {"message", "[429] Too Many Requests (pozostało 30s)"}}));
  // The limits of the two kinds are separate, so a 429 on metadata leaves XML downloads open.
  EXPECT_EQ(body(client.get("/api/ksef-rate-limit-status?kind=xml"))["active"], false);

  // Moving on by the whole 30 seconds ends the limit. Otherwise the next request would be refused
  // and the scripted HTML answer would not be reached.
  clock.advance(std::chrono::seconds(30));
  fake.script(Endpoint::QueryMetadata, FakeResponse{200, "<html/>", "text/html", {}});
  client.get("/pobierz_faktury?tab=3");
  auto error = flashes();
  ASSERT_EQ(error.size(), 1u);
  // Searching from position 0 compares just the beginning, since the rest of the text depends on
  // the parsing error.
  EXPECT_EQ(error[0].rfind("danger: Błąd pobierania lub zapisu faktur: ", 0), 0u);
}

TEST_F(SyncRoutes, MissingXmlForAllTabsAndForOne) {
  log_in();
  EXPECT_EQ(body(client.post_json("/pobierz_brakujace_xml", "")),
            (json{{"success", true}, {"message", "Brak brakujących XML do pobrania."}}));
  add_invoices("Subject1", 2);
  add_invoices("Subject2", 2);
  client.get("/pobierz_faktury?tab=1");
  client.get("/pobierz_faktury?tab=2");
  flashes();

  // Fails the first download, which is Subject1-0. The run goes on with the others, so 3 of 4
  // files arrive: one for tab 1 and two for tab 2.
  fake.script(Endpoint::Download, FakeResponse::bad_request(21165, "Jeszcze nie"));
  json all = body(client.post_json("/pobierz_brakujace_xml", ""));
  EXPECT_EQ(all["downloaded"], 3);
  EXPECT_EQ(all["downloaded_by_tab"], (json{{"1", 1}, {"2", 2}, {"3", 0}, {"4", 0}}));
  EXPECT_EQ(all["remaining"], 1);
  EXPECT_EQ(all["remaining_by_tab"]["1"], 1);
  EXPECT_EQ(all["errors"], json::array({"Nie pobrano XML dla: Subject1-0"}));

  // The number 10 stands in the text of this answer, and the status below reports the same 10
  // seconds left.
  fake.script(Endpoint::Download, FakeResponse{429, "Spróbuj za 10 sekund.", "text/plain", {}});
  EXPECT_EQ(client.post_json("/dokoncz_xml?tab=1", "")->get_header_value("Location"), "/?tab=1");
  EXPECT_EQ(flashes(), (std::vector<std::string>{"warning: Spróbuj za 10 sekund.",
                                                 "warning: Nie pobrano żadnego XML. Spróbuj ponownie później."}));
  EXPECT_EQ(body(client.get("/api/ksef-rate-limit-status?kind=xml"))["seconds_left"], 10);

  // Once the limit is over, the one missing file of tab 1 is fetched. The call after it finds
  // nothing left to do.
  clock.advance(std::chrono::seconds(10));
  client.post_json("/dokoncz_xml?tab=1", "");
  EXPECT_EQ(flashes(), std::vector<std::string>{"success: Pobrano XML: 1. Pozostało brakujących: 0."});
  client.post_json("/dokoncz_xml?tab=1", "");
  EXPECT_EQ(flashes(), std::vector<std::string>{"info: Brak brakujących XML do pobrania."});
}

TEST_F(SyncRoutes, MissingXmlWithAnExpiredLoginStopsAndAsksForTheLoginAgain) {
  log_in();
  add_invoices("Subject1", 3);
  client.get("/pobierz_faktury?tab=1");
  flashes();
  fake.revoke_access_tokens();

  auto answer = client.post_json("/pobierz_brakujace_xml", "");
  EXPECT_EQ(answer->status, 401);
  json all = body(answer);
  EXPECT_EQ(all["success"], false);
  EXPECT_EQ(all["error"], "Sesja KSeF wygasła (401). Zaloguj się ponownie.");
  EXPECT_EQ(all["requires_reauth"], true);
  // Three files are missing but one request was made: the first 401 ends the run, since the others
  // would fail with the same token.
  EXPECT_EQ(fake.requests_to(Endpoint::Download).size(), 1u);
  EXPECT_EQ(body(client.get("/api/ksef-login-status"))["logged_in"], false);
  EXPECT_EQ(flashes(), std::vector<std::string>{"warning: Sesja KSeF wygasła (401). Zaloguj się ponownie."});

  // This puts the same revoked token back, so the single-tab variant also makes one request,
  // raising the count to 2, and drops the login again.
  log_in();
  client.post_json("/dokoncz_xml?tab=1", "");
  EXPECT_EQ(fake.requests_to(Endpoint::Download).size(), 2u);
  EXPECT_EQ(body(client.get("/api/ksef-login-status"))["logged_in"], false);
  EXPECT_EQ(flashes(), std::vector<std::string>{"warning: Sesja KSeF wygasła (401). Zaloguj się ponownie."});
}

TEST_F(SyncRoutes, WhileALimitIsActiveTheRequestsAnswerWithTheCountdownWithoutCallingKsef) {
  log_in();
  add_invoices("Subject1", 2);
  client.get("/pobierz_faktury?tab=1");
  flashes();
  size_t queries = fake.requests_to(Endpoint::QueryMetadata).size();
  // The metadata limit lasts 30 seconds and the XML limit 20. After the 5 seconds below they have
  // 25 and 15 left, and the answers must show those numbers instead of the original ones.
  invoice_sync::_mark_rate_limit_active(30, "Spróbuj ponownie po 30 sekundach.", "meta", clock);
  invoice_sync::_mark_rate_limit_active(20, "", "xml", clock);
  clock.advance(std::chrono::seconds(5));

  auto job = client.post_json("/synchronizuj_faktury", R"({"mode": "all"})");
  EXPECT_EQ(job->status, 429);
  // The 30 in the stored message is replaced by the 25 seconds that remain. The XML limit was
  // stored with an empty message, so its answer further down uses a general text.
  EXPECT_EQ(body(job), (json{{"success", false}, {"rate_limited", true}, {"wait_seconds", 25},
                             {"message", "Spróbuj ponownie po 25 sekundach."}}));
  EXPECT_EQ(client.get("/pobierz_faktury?tab=1")->get_header_value("Location"), "/?tab=1");
  EXPECT_EQ(flashes(), std::vector<std::string>{"warning: Spróbuj ponownie po 25 sekundach."});
  // The count equals the one taken before the limits were set, so neither request reached KSeF.
  EXPECT_EQ(fake.requests_to(Endpoint::QueryMetadata).size(), queries);

  auto xml = client.post_json("/pobierz_brakujace_xml", "");
  EXPECT_EQ(xml->status, 429);
  EXPECT_EQ(body(xml)["error"], "Limit zapytań KSeF (xml) aktywny. Spróbuj za 15s.");
  EXPECT_EQ(body(xml)["wait_seconds"], 15);
  client.post_json("/dokoncz_xml?tab=1", "");
  EXPECT_EQ(flashes(), std::vector<std::string>{"warning: Limit zapytań KSeF (xml) aktywny. Spróbuj za 15s."});
  EXPECT_TRUE(fake.requests_to(Endpoint::Download).empty());

  // Once the limit has run out, the calls go to KSeF again.
  clock.advance(std::chrono::seconds(25));
  // With 5 and 25 seconds gone, both limits are over, the longer one exactly at its end. The two
  // files are those whose metadata was fetched at the start.
  EXPECT_EQ(body(client.post_json("/pobierz_brakujace_xml", ""))["downloaded"], 2);
  auto started = client.post_json("/synchronizuj_faktury", "");
  EXPECT_EQ(started->status, 200);
  EXPECT_EQ(wait_for_job(body(started)["job_id"])["status"], "done");
}

TEST_F(SyncRoutes, PobierzZKsefBringsEveryTabAndRenewsTheSessionsLogin) {
  EXPECT_EQ(client.post_json("/pobierz_z_ksef", "{}")->status, 401);
  add_invoices("Subject1", 2);
  add_invoices("Subject2", 3);
  // Unlike log_in, this stores a login with a refresh token, which the job needs once the access
  // tokens have expired.
  web::store_ksef_login(session(), NIP, ksef::login_from_redemption(fake.issue_login()));
  const std::string refresh = session().get("refresh_token");
  const std::string first_access = session().get("access_token");
  fake.expire_access_tokens();

  // 30 February has the right form but doesn't exist, so it must be rejected. The empty date in
  // the next request counts as no date given.
  auto bad = client.post_json("/pobierz_z_ksef", R"({"date_from": "2026-02-30"})");
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(body(bad)["message"], "Nieprawidłowa data początkowa (oczekiwano RRRR-MM-DD).");

  auto started = client.post_json("/pobierz_z_ksef", R"({"date_from": ""})");
  ASSERT_EQ(started->status, 200);
  EXPECT_EQ(body(started)["message"], "Pobieranie z KSeF zostało uruchomione.");
  json job = wait_for_job(body(started)["job_id"]);
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["mode"], "ksef");
  EXPECT_EQ(job["job_success"], true) << job.dump();
  EXPECT_EQ(job["downloaded_total"], 5);
  // Every tab has its result, including the two without invoices. The 2 and 3 invoices of the
  // others make the total of 5, and their XML is stored too.
  EXPECT_EQ(job["results"].size(), 4u);
  EXPECT_EQ(store->xml.size(), 5u);
  // One renewal serves the whole job, so the tabs share the new access token instead of each
  // asking for its own.
  EXPECT_EQ(fake.requests_to(Endpoint::Refresh).size(), 1u);
  EXPECT_NE(session().get("access_token"), first_access) << "the renewed token went back into the session";
  EXPECT_EQ(session().get("refresh_token"), refresh);
  EXPECT_EQ(job.dump().find(refresh), std::string::npos);
  EXPECT_EQ(job.dump().find(session().get("access_token")), std::string::npos);
}

TEST_F(SyncRoutes, ALoginThatCantBeRenewedIsForgottenSoThePageOffersTheLogin) {
  add_invoices("Subject1", 2);
  web::store_ksef_login(session(), NIP, ksef::login_from_redemption(fake.issue_login()));
  fake.expire_access_tokens();
  // With the refresh tokens revoked too, the job can't renew its login and must end by asking for
  // a new one.
  fake.revoke_refresh_tokens();
  json job = wait_for_job(body(client.post_json("/pobierz_z_ksef", "{}"))["job_id"]);
  EXPECT_EQ(job["status"], "reauth_required");
  EXPECT_EQ(job["requires_reauth"], true);
  EXPECT_EQ(body(client.get("/api/ksef-login-status"))["logged_in"], false);
  EXPECT_TRUE(session().get("refresh_token").empty());
  // The session's login has been cleared, so another start is refused at once instead of launching
  // a job that would fail the same way.
  EXPECT_EQ(client.post_json("/pobierz_z_ksef", "{}")->status, 401);
}
