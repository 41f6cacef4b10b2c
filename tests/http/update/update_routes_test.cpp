// The update endpoints and the shutdown request over HTTP: the release check for the page, the
// verified download, the one-click update with its hand-over to the updater, the shutdown with
// its token, the refusal while a synchronisation runs, the wait for it, and the dashboard notice.
#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <thread>

#include "core/config_manager.h"
#include "core/stop_gate.h"
#include "fake_ksef.h"
#include "ksef/http_client.h"
#include "support/fake_clock.h"
#include "sync/rate_limit_state.h"
#include "sync/sync_services.h"
#include "test_server.h"
#include "unit/sync/memory_store.h"
#include "update_fixture.h"
#include "web/csrf.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using updatetest::PACKAGE_PATH;
using Paths = std::vector<std::filesystem::path>;
using Steps = std::vector<std::string>;

// The common end of the refusals from /shutdown and /api/start-update; each puts its own beginning
// before it.
constexpr const char* SYNC_RUNNING =
    "trwa synchronizacja faktur z KSeF. Spróbuj ponownie po zakończeniu albo poczekaj na zakończenie zadań.";

// The steps the stop paths take, recorded instead of done.
class Recorder {
 public:
  // The callbacks keep a pointer to this recorder and to its clock, so it must stay in place as
  // long as they can be called.
  update::ProcessControl control() {
    update::ProcessControl c;
    c.start_detached = [this](const std::filesystem::path& program, const Paths& args, const std::filesystem::path& dir) {
      // Thrown before the step is added, so an updater that could not be started leaves no "start"
      // in the list.
      if (!start_failure.empty()) throw std::runtime_error(start_failure);
      // add() takes lock_ itself, so it has to be called before the guard below; the mutex is not
      // recursive.
      add("start");
      std::lock_guard g(lock_);
      started = {program, args, dir};
    };
    c.exit_encryption = [this] { add("encrypt"); };
    c.close_database = [this] { add("close"); };
    c.stop_server = [this] { add("stop_server"); };
    // Only the exit code is noted; really ending here would take the whole test program with it.
    c.end_now = [this](int code) { add("end " + std::to_string(code)); };
    c.clock = &clock;
    return c;
  }
  // The stop path may go on after the response has arrived, so this polls for the final "end"
  // step, for five seconds or slightly more. On a timeout it returns the steps so far, and the
  // caller's comparison shows which are missing.
  Steps steps_once_ended() {
    for (int i = 0; i < 5000; ++i) {
      {
        // The inner block frees the lock before the sleep, so the stop path can add its next step.
        std::lock_guard g(lock_);
        if (!steps_.empty() && steps_.back().rfind("end", 0) == 0) return steps_;
      }
      std::this_thread::sleep_for(1ms);
    }
    return steps();
  }
  Steps steps() {
    std::lock_guard g(lock_);
    return steps_;
  }

  // Written under lock_ but read by the tests without it, so read it only after steps_once_ended()
  // has seen the end.
  struct Started {
    std::filesystem::path program;
    Paths args;
    std::filesystem::path dir;
  } started;
  // Any text here makes start_detached throw it as its error.
  std::string start_failure;
  testsupport::FakeClock clock;

 private:
  void add(const std::string& step) {
    std::lock_guard g(lock_);
    steps_.push_back(step);
  }
  std::mutex lock_;
  Steps steps_;
};

// A synchronisation job that runs until the test lets it end: its store holds the saving of the
// first page of metadata.
class HeldSyncJob {
 public:
  HeldSyncJob() {
    ksef::ksef_http_global_init();
    // The rate limit state outlives a single test, so limits noted by an earlier one are cleared
    // first.
    invoice_sync::_reset_rate_limit_state();
    fake.add_invoice({{"ksefNumber", "5265877635-20260101-0000000001-01"}, {"permanentStorageDate", "2026-01-01T10:00:00+00:00"}},
                     "<Faktura/>", "Subject1");
    // Runs on the job's side: the first latch tells start() that the job has arrived, the second
    // blocks it there until release().
    store->after_page = [this](size_t) {
      entered.count_down();
      released.wait();
    };
    invoice_sync::set_sync_services({store, &clock, fake.base_url()});
  }
  // A test that leaves early on a failed assertion would otherwise keep the job blocked for good.
  ~HeldSyncJob() { release(); }

  // Starts the job for the client's session and waits until it holds.
  std::string start(testsupport::TestServer& server, testsupport::TestServer::Client& client) {
    web::Session& session = server.session_of(client);
    // The session is filled directly instead of through a login, with a token that the fake KSeF
    // issued itself.
    session.set("access_token", fake.issue_access_token());
    session.set("ksef_nip", "5265877635");
    auto r = client.post_json("/synchronizuj_faktury", R"({"mode": "current", "tab": "1"})");
    EXPECT_EQ(r->status, 200) << r->body;
    // Only after this is the job certain to be running when the test sends its next request.
    entered.wait();
    return json::parse(r->body)["job_id"];
  }
  void release() {
    // Called by the tests and again by the destructor; the exchange lets only the first call
    // through, because a latch must not be counted below zero.
    if (!released_once.exchange(true)) released.count_down();
  }
  // Polls the job's record until it has finished.
  void wait_until_finished(testsupport::TestServer::Client& client, const std::string& id) {
    // At most 5000 polls with 2 ms between them, so a job that hangs fails the test after ten
    // seconds or more instead of blocking it.
    for (int i = 0; i < 5000; ++i) {
      if (json::parse(client.get("/synchronizuj_faktury_status/" + id)->body)["finished"] == true) return;
      std::this_thread::sleep_for(2ms);
    }
    ADD_FAILURE() << "the job did not finish";
  }

  fake_ksef::FakeKsef fake;
  testsupport::FakeClock clock{std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())};
  std::shared_ptr<synctest::MemoryStore> store = std::make_shared<synctest::MemoryStore>();
  std::latch entered{1}, released{1};
  std::atomic<bool> released_once{false};
};

// The folder is where the update looks for TAVIR-Updater.exe and the launcher; the program name
// comes back as --app-exe-name in the hand-over.
web::AppOptions installed_in(const std::filesystem::path& install_dir) {
  web::AppOptions options;
  options.install = {install_dir, "TAVIR-KSEF.exe"};
  return options;
}

// The order of the members matters: the server is built from install, and the client from the
// server.
class UpdateRoutes : public updatetest::UpdateFixture {
 protected:
  UpdateRoutes() {
    // Set before the first request, so no route can reach the real process control.
    server.context().process = recorder.control();
    core::config_manager().save_ksef_credentials("1234567890", "20250101-EC-ABCDEF|nip-1234567890|0123456789abcdef");
    testsupport::write_file(install / "TAVIR-Updater.exe", "the updater");
    client.get("/nic");  // the session and its tokens
    token = server.session_of(client).get(web::SHUTDOWN_CSRF);
  }
  // The stop flag belongs to the whole process; left set, it would make the next test's server
  // refuse new jobs.
  ~UpdateRoutes() override { core::cancel_stop(); }

  json body(const httplib::Result& r) { return json::parse(r->body); }
  httplib::Result post(const std::string& path, const std::string& with_token) {
    httplib::Headers headers;
    // With an empty token the header is left out altogether, which tests a missing token rather
    // than an empty one.
    if (!with_token.empty()) headers.emplace("X-CSRF-Token", with_token);
    return client.send("POST", path, "", "", headers);
  }
  // One patch number above the installed 1.0.55, so the check reports an update.
  void announce() { release.announce("1.0.56", PACKAGE_PATH, package); }

  std::filesystem::path install = tmp / "Program Files" / "TAVIR-KSEF";
  testsupport::TestServer server{installed_in(install)};
  testsupport::TestServer::Client client = server.client();
  Recorder recorder;
  std::string token;
};

TEST_F(UpdateRoutes, CheckForThePageAnswersWithTheAnnouncedRelease) {
  announce();
  auto r = client.get("/api/check-updates");
  ASSERT_EQ(r->status, 200);
  // The whole object is compared, so an added or missing field fails too. download_url points to
  // the release server, while verified_download_url is this program's own route.
  EXPECT_EQ(body(r), (json{{"current_version", "1.0.55"},
                           {"has_update", true},
                           {"latest_version", "1.0.56"},
                           {"download_url", release.url(PACKAGE_PATH)},
                           {"sha256", updatetest::sha256_hex(package)},
                           {"verified_download_url", "/api/download-update"},
                           {"changelog", "Poprawki."},
                           {"message", ""}}));
}

TEST_F(UpdateRoutes, EveryFailedOrEmptyCheckSaysThereIsNoUpdate) {
  // Without an update the installed version also stands as the latest one, and the address, digest
  // and changelog are empty.
  const json none = {{"current_version", "1.0.55"}, {"has_update", false}, {"latest_version", "1.0.55"},
                     {"download_url", ""},          {"sha256", ""},        {"verified_download_url", "/api/download-update"},
                     {"changelog", ""},             {"message", ""}};
  // The second case shows that versions are compared as numbers: 1.0.9 is older than 1.0.55
  // because 9 < 55, although "9" sorts after "5" as text. A manifest that is not newer is no error
  // and logs nothing, and neither does an empty server address.
  const struct {
    std::string base_url;
    std::string manifest;
    int status;
    const char* logged;  // nullptr: no log line
  } cases[] = {
      {release.base_url(), R"({"latest_version": "1.0.55", "download_url": "x", "sha256": "y"})", 200, nullptr},
      {release.base_url(), R"({"latest_version": "1.0.9"})", 200, nullptr},
      {release.base_url(), R"({"latest_version": "1.0.56"})", 500, "check_for_updates error: HTTP 500"},
      {release.base_url(), "<html>", 200, "check_for_updates error: manifest nie jest obiektem JSON"},
      {release.base_url(), R"({"download_url": "x"})", 200, "check_for_updates error: manifest nie podaje latest_version"},
      {"http://127.0.0.1:1", "", 200, "check_for_updates error: "},
      {"http://releases.example.com", "", 200,
       "check_for_updates error: Adres serwera aktualizacji musi uzywac https (http tylko dla 127.0.0.1 i localhost)."},
      {"", "", 200, nullptr},
  };
  for (const auto& c : cases) {
    // Each case must find an empty log, since the number of its lines is checked.
    std::filesystem::remove(tmp / "TAVIR-updater.log");
    update::set_update_settings({c.base_url, &clock});
    release.set_manifest(c.manifest, c.status);
    auto r = client.get("/api/check-updates");
    EXPECT_EQ(body(r), none) << c.base_url << " " << c.manifest;
    EXPECT_EQ(log().size(), c.logged ? 1u : 0u) << c.manifest;
    if (c.logged && !log().empty()) EXPECT_EQ(log()[0].rfind(c.logged, 0), 0u) << log()[0];
  }
  // Only the first five cases point at this server, and each asks it once. The other three go to a
  // closed port, a refused address and no address at all.
  EXPECT_EQ(release.requests_to("/releases/latest.json"), 5);
}

TEST_F(UpdateRoutes, VerifiedPackageIsSentAsAnAttachment) {
  // No manifest has been set yet, so the release server answers 404, which counts as no update.
  EXPECT_EQ(client.get("/api/download-update")->status, 404);
  EXPECT_EQ(body(client.get("/api/download-update")), (json{{"success", false}, {"message", "Brak nowej aktualizacji."}}));

  // The digest has the right form, so the download goes ahead and fails only on the content. That
  // is a 502, not the 404 of a missing update.
  release.set_manifest(json{{"latest_version", "1.0.56"}, {"download_url", release.url(PACKAGE_PATH)},
                            {"sha256", std::string(64, 'c')}}.dump());
  release.set_package(PACKAGE_PATH, package);
  auto bad = client.get("/api/download-update");
  EXPECT_EQ(bad->status, 502);
  EXPECT_EQ(body(bad)["message"], "Nie udało się zweryfikować paczki aktualizacji: Nie udalo sie pobrac aktualizacji po 3 "
                                  "probach: Weryfikacja SHA256 nie powiodla sie. Pobieranie anulowane.");

  announce();
  auto r = client.get("/api/download-update");
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Type"), "application/x-msi");
  EXPECT_EQ(r->get_header_value("Content-Disposition"), "attachment; filename=\"TAVIR-KSEF-1.0.56.msi\"");
  // Compared inside EXPECT_TRUE so that a failure does not print two bodies of 2.6 MB.
  EXPECT_TRUE(r->body == package);
}

TEST_F(UpdateRoutes, StartUpdateNeedsTheShutdownToken) {
  announce();
  for (const std::string& given : {std::string(), std::string("wrong-token")}) {
    auto r = post("/api/start-update", given);
    EXPECT_EQ(r->status, 403);
    EXPECT_EQ(body(r), (json{{"success", false}, {"message", "Nieprawidłowy token CSRF."}}));
  }
  // The token is checked before the release server is asked anything.
  EXPECT_EQ(release.requests_to("/releases/latest.json"), 0);
  EXPECT_TRUE(recorder.steps().empty());
}

TEST_F(UpdateRoutes, StartUpdateRefusalsLeaveTheProgramRunning) {
  // The four refusals below get further each time: no update, a wrong package type, no updater
  // file, and an updater that does not start.
  auto none = post("/api/start-update", token);
  EXPECT_EQ(none->status, 404);
  EXPECT_EQ(body(none), (json{{"success", false}, {"message", "Brak nowej aktualizacji."}}));

  release.set_manifest(json{{"latest_version", "1.0.56"}, {"download_url", release.url("/pkg/setup.exe")},
                            {"sha256", updatetest::sha256_hex(package)}}.dump());
  auto exe = post("/api/start-update", token);
  EXPECT_EQ(exe->status, 502);
  EXPECT_EQ(body(exe)["message"], "Nie udalo sie pobrac lub zweryfikowac aktualizacji: Manifest wskazuje nieobslugiwany "
                                  "format aktualizacji. Oczekiwano pliku MSI.");

  announce();
  // The announcement is now valid, so the download succeeds and the missing updater is the only
  // thing left to fail.
  std::filesystem::remove(install / "TAVIR-Updater.exe");
  auto no_updater = post("/api/start-update", token);
  EXPECT_EQ(no_updater->status, 500);
  EXPECT_EQ(body(no_updater)["message"], "Brak pliku updatera: TAVIR-Updater.exe. Zainstaluj najnowsza paczke instalacyjna.");
  EXPECT_EQ(testsupport::read_file(package_file()), package);  // verified, and it stays

  testsupport::write_file(install / "TAVIR-Updater.exe", "the updater");
  recorder.start_failure = "exec: Permission denied";
  auto not_started = post("/api/start-update", token);
  EXPECT_EQ(not_started->status, 500);
  EXPECT_EQ(body(not_started)["message"], "Nie udalo sie uruchomic updatera: exec: Permission denied");
  // A failed start must not leave the stop flag set, or the program would go on running but refuse
  // new jobs.
  EXPECT_FALSE(core::stop_begun());
  // Only the last attempt came as far as copying the updater; the one before found no file to
  // copy, hence one entry.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp / "TAVIR-KSEF-updater-runs"), {}), 1);  // the copy stays
  EXPECT_TRUE(recorder.steps().empty());
}

TEST_F(UpdateRoutes, StartUpdateHandsOverToACopyOfTheUpdaterAndEndsTheProgram) {
  announce();
  // With this file in the install folder the updater also gets a --launcher argument, the last
  // pair in the list below.
  testsupport::write_file(install / "launcher.ps1", "");
  auto r = post("/api/start-update", token);
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(body(r), (json{{"success", true},
                           {"message", "Aktualizacja uruchomiona. Aplikacja zostanie zamknieta i zaktualizowana automatycznie."}}));
  // The updater is started before anything is closed, so a failure there can still be answered.
  // Unlike /shutdown, this path has no "stop_server" step.
  EXPECT_EQ(recorder.steps_once_ended(), (Steps{"start", "close", "encrypt", "end 0"}));
  EXPECT_EQ(recorder.clock.sleeps(), std::vector<std::chrono::milliseconds>{1500ms});
  const auto& started = recorder.started;
  // What runs is a copy outside the install folder, so the updater file in there is not the one
  // being executed.
  EXPECT_EQ(started.program.parent_path(), tmp / "TAVIR-KSEF-updater-runs");
  EXPECT_EQ(testsupport::read_file(started.program), "the updater");
  EXPECT_EQ(started.dir, install);
  // The process id is that of this test program, since the server runs inside it.
  EXPECT_EQ(started.args, (Paths{"--package", package_file(), "--install-dir", install, "--app-exe-name", "TAVIR-KSEF.exe",
                                 "--pid", std::to_string(getpid()), "--launcher", install / "launcher.ps1"}));
  EXPECT_TRUE(core::stop_begun());
}

TEST_F(UpdateRoutes, ShutdownNeedsItsToken) {
  server.session_of(client).set("access_token", "a-token");
  // No header, only a blank, and the right token with one character too many: the comparison must
  // cover the full length and not just the beginning.
  for (const std::string& given : {std::string(), std::string(" "), token + "x"}) {
    auto r = post("/shutdown", given);
    EXPECT_EQ(r->status, 403);
    EXPECT_EQ(body(r), (json{{"status", "error"}, {"message", "Nieprawidłowy token CSRF."}}));
  }
  // The token may also come as a form field, so a wrong one there is refused as well.
  auto form = client.post_form("/shutdown", {{"csrf_token", "nope"}});
  EXPECT_EQ(form->status, 403);
  EXPECT_TRUE(recorder.steps().empty());
  // A refused request must not log the user out.
  EXPECT_EQ(server.session_of(client).get("access_token"), "a-token");
  EXPECT_FALSE(core::stop_begun());
}

TEST_F(UpdateRoutes, ShutdownEmptiesTheSessionEncryptsAndEndsTheProgram) {
  server.session_of(client).set("access_token", "a-token");
  server.session_of(client).set("ksef_nip", "1234567890");
  // The blanks around the token are trimmed, and the form field alone is enough without the
  // header.
  auto r = client.post_form("/shutdown", {{"csrf_token", " " + token + " "}});
  ASSERT_EQ(r->status, 200);
  EXPECT_EQ(body(r), (json{{"status", "success"}, {"message", "Aplikacja zostanie zamknieta za chwile."}}));
  // The database is closed before the encryption step, and the server stops only after both.
  EXPECT_EQ(recorder.steps_once_ended(), (Steps{"close", "encrypt", "stop_server", "end 0"}));
  EXPECT_EQ(recorder.clock.sleeps(), (std::vector<std::chrono::milliseconds>{900ms, 800ms}));
  // Read on the server's side, so this shows that the session itself was emptied and not just the
  // client's cookie.
  EXPECT_EQ(server.session_of(client).get("access_token"), "");
  EXPECT_EQ(server.session_of(client).get("ksef_nip"), "");
}

TEST_F(UpdateRoutes, ShutdownIsRefusedWhileASynchronisationRunsAndAcceptedAfterItEnds) {
  HeldSyncJob job;
  const std::string id = job.start(server, client);
  auto refused = post("/shutdown", token);
  ASSERT_EQ(refused->status, 409);
  EXPECT_EQ(body(refused), (json{{"status", "error"},
                                 {"message", std::string("Nie można teraz zamknąć programu: ") + SYNC_RUNNING},
                                 {"running_jobs", {"synchronizacja faktur z KSeF"}}}));
  EXPECT_NE(server.session_of(client).get("access_token"), "");  // nothing was cleared
  EXPECT_FALSE(core::stop_begun());

  job.release();
  // release() only lets the job go on; a shutdown sent before it has finished could still be
  // refused with 409.
  job.wait_until_finished(client, id);
  // The same token is accepted, so the refusal above did not use it up.
  EXPECT_EQ(post("/shutdown", token)->status, 200);
  EXPECT_EQ(recorder.steps_once_ended(), (Steps{"close", "encrypt", "stop_server", "end 0"}));
}

TEST_F(UpdateRoutes, ShutdownThatWaitsStartsNoNewJobAndStopsOnceTheJobHasEnded) {
  HeldSyncJob job;
  job.start(server, client);
  // The waiting request blocks its client, so it gets one of its own on another thread. The copied
  // cookie puts it in the same session, where the token is valid.
  auto waiting = std::async(std::launch::async, [this] {
    auto other = server.client();
    other.set_cookie(client.cookie());
    return other.send("POST", "/shutdown?wait=1", "", "", {{"X-CSRF-Token", token}})->status;
  });
  while (!core::stop_begun()) std::this_thread::sleep_for(1ms);
  // The stop flag is set while the first job still runs, so this request is turned away because of
  // the stop.
  auto second = client.post_json("/synchronizuj_faktury", R"({"mode": "all"})");
  EXPECT_EQ(body(second)["message"], "Błąd synchronizacji: Program kończy pracę: nowe zadania nie są już uruchamiane.");
  // Still unanswered after 50 ms: the request really waits for the job, and no stop step may have
  // been taken yet.
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  EXPECT_TRUE(recorder.steps().empty());

  job.release();
  EXPECT_EQ(waiting.get(), 200);
  EXPECT_EQ(recorder.steps_once_ended(), (Steps{"close", "encrypt", "stop_server", "end 0"}));
}

TEST_F(UpdateRoutes, StartUpdateWhileASynchronisationRunsIsRefusedBeforeTheDownloadUnlessItWaits) {
  announce();
  HeldSyncJob job;
  job.start(server, client);
  auto refused = post("/api/start-update", token);
  ASSERT_EQ(refused->status, 409);
  EXPECT_EQ(body(refused)["message"], std::string("Nie można teraz uruchomić aktualizacji: ") + SYNC_RUNNING);
  EXPECT_EQ(body(refused)["success"], false);
  // The refusal comes before the download, so a busy program does not fetch a package it cannot
  // install.
  EXPECT_EQ(release.package_gets(), 0);

  // With wait=1 the package is fetched first and the stop begins after that, so the loop below
  // also waits for the download to end.
  auto waiting = std::async(std::launch::async, [this] {
    auto other = server.client();
    other.set_cookie(client.cookie());
    return other.send("POST", "/api/start-update?wait=1", "", "", {{"X-CSRF-Token", token}})->status;
  });
  while (!core::stop_begun()) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(release.package_gets(), 1);  // downloaded and verified, the updater not yet started
  EXPECT_TRUE(recorder.steps().empty());
  job.release();
  EXPECT_EQ(waiting.get(), 200);
  // "start" appears only now, after the job was released: the updater is not launched while a
  // synchronisation is still saving.
  EXPECT_EQ(recorder.steps_once_ended(), (Steps{"start", "close", "encrypt", "end 0"}));
}

TEST_F(UpdateRoutes, DashboardShowsTheNoticeWithoutWaitingForTheReleaseServer) {
  update::set_update_settings({});
  EXPECT_EQ(client.get("/")->body.find("update-notice"), std::string::npos);  // no release server, no notice

  update::set_update_settings({release.base_url(), &clock});
  announce();
  // Held before the page is requested; otherwise the check might finish first and the page would
  // already show the notice.
  release.hold_manifest();
  auto pending = client.get("/");  // answers while the release server holds the check
  ASSERT_EQ(pending->status, 200);
  // While the check is pending the notice is in the page but hidden, and data-pending marks it as
  // unanswered.
  EXPECT_NE(pending->body.find(R"(id="update-notice" hidden data-pending="1")"), std::string::npos);
  release.release_manifest();
  while (update::release_notice().checking) std::this_thread::sleep_for(1ms);

  // The check has ended, so this view shows its stored result: the notice is no longer hidden and
  // names both versions.
  const std::string page = client.get("/")->body;
  EXPECT_NE(page.find(R"(id="update-notice">)"), std::string::npos) << page;
  EXPECT_NE(page.find(R"(<strong data-field="latest_version">1.0.56</strong> (zainstalowana: 1.0.55))"), std::string::npos);
  // The digest in the page is the announced one, next to the address that starts the update.
  EXPECT_NE(page.find(R"(data-url="/api/start-update" data-sha256=")" + updatetest::sha256_hex(package)), std::string::npos);
  EXPECT_NE(page.find(R"(href="/api/download-update")"), std::string::npos);

  // A release server that no longer announces it: the next view asks again, the one after shows no notice.
  while (update::release_notice().checking) std::this_thread::sleep_for(1ms);
  // The announced version now equals the installed one, which is not newer, so the finished check
  // removes the notice.
  release.set_manifest(R"({"latest_version": "1.0.55"})");
  client.get("/");
  while (update::release_notice().checking) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(client.get("/")->body.find("update-notice"), std::string::npos);
}

}  // namespace
