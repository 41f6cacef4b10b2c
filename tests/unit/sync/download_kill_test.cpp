// A SIGKILL in the middle of "Pobierz z KSeF": this test program runs the job again as a child
// process on a real database, kills it once some packages are stored, and runs the job once more
// on the same database. Nothing may be lost or stored twice, and the second run must start its
// first export at the checkpoint the killed one left.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <thread>

#include "core/config_manager.h"
#include "db/connection.h"
#include "db/db_path.h"
#include "db/schema.h"
#include "support/temp_dir.h"
#include "sync/invoice_store_port.h"
#include "sync/ksef_download_job.h"
#include "sync_fixture.h"

// Passed to posix_spawn, so that the child inherits the variables set below.
extern char** environ;

using namespace invoice_sync;
using namespace synctest;
using fake_ksef::Endpoint;
using nlohmann::json;

namespace {

constexpr const char* CHILD_STORAGE = "TAVIR_KILL_TEST_STORAGE";
constexpr const char* CHILD_API = "TAVIR_KILL_TEST_API";
constexpr const char* CHILD_LOGIN = "TAVIR_KILL_TEST_LOGIN";
constexpr const char* CHILD_FROM = "TAVIR_KILL_TEST_FROM";
// At 300 invoices a package this makes at least ten packages, which leaves ample room to kill the
// child after about two.
constexpr int INVOICES = 3000;

// Parent and child call this with the same folder, and so work on the same faktury.db.
void open_store(const std::filesystem::path& storage) {
  core::init_config_manager({storage, false, {}, storage});
  db::set_db_path(storage / "faktury.db");
  db::init_app_data();
}

// Opens a connection of its own for each count, so the parent sees what the child has committed
// meanwhile. A table name cannot be bound as a parameter, so callers pass fixed names.
long long count_rows(const std::filesystem::path& storage, const char* table) {
  db::DbConnection connection(storage / "faktury.db");
  SQLite::Statement query(connection.db(), std::string("SELECT COUNT(*) FROM ") + table);
  query.executeStep();
  return query.getColumn(0).getInt64();
}

// An empty string means that no checkpoint was written for Subject1.
std::string export_checkpoint(const std::filesystem::path& storage) {
  db::DbConnection connection(storage / "faktury.db");
  SQLite::Statement query(connection.db(), "SELECT hwm_date FROM faktury_export_hwm WHERE typ = 'Subject1'");
  return query.executeStep() ? query.getColumn(0).getString() : "";
}

// Runs the job to its end in the calling process. The clock is a parameter because the child needs
// real time, while the parent's second run uses a fake clock.
json run_job(const std::string& api, const ksef::KsefLogin& login, const std::string& from, core::Clock& clock) {
  auto registration = register_sync_job(NIP, DOWNLOAD_JOB_MODE);
  auto tokens = std::make_shared<ksef::KsefTokens>(api, login, clock);
  _run_download_job({registration.job_id, NIP, tokens, from}, {database_invoice_store(), &clock, api});
  return *sync_job_snapshot(registration.job_id);
}

// The job as the child runs it: the real clock, the database of the parent's storage folder.
TEST(DownloadKillChild, RunsTheJobUntilKilled) {
  const char* storage = std::getenv(CHILD_STORAGE);
  // In an ordinary run of the test program the variable is unset and this test steps aside. The
  // parent sets all four variables together, so the others are read without a check.
  if (!storage) GTEST_SKIP() << "the child of DownloadKill only";
  ksef::ksef_http_global_init();
  open_store(storage);
  json login = json::parse(std::getenv(CHILD_LOGIN));
  run_job(std::getenv(CHILD_API), ksef::login_from_redemption(login), std::getenv(CHILD_FROM), core::system_clock());
}

TEST(DownloadKill, ASigkillMidwayAndARestartLoseAndDuplicateNothing) {
  ksef::ksef_http_global_init();
  testsupport::TempDir storage;
  open_store(storage.path());  // the child finds the column key made here
  fake_ksef::FakeKsef fake;
  const auto now = whole_second_now();
  // One invoice an hour makes 125 days, so the last is about 25 days old and the history is long
  // enough for the export.
  const auto first = now - std::chrono::hours(24 * 150);
  std::vector<std::string> numbers;
  for (int i = 0; i < INVOICES; ++i) {
    std::string number = std::string(NIP) + "-20260101-" + std::to_string(100000000000 + i) + "-AB";
    fake.add_invoice({{"ksefNumber", number}, {"permanentStorageDate", _format_ksef_datetime(first + std::chrono::minutes(60 * i))}},
                     "<Faktura><P_2>FV/" + std::to_string(i) + "</P_2></Faktura>", "Subject1");
    numbers.push_back(number);
  }
  fake.set_export_package_limit(300);
  fake.set_export_part_size(4096);
  fake.set_export_pending_polls(0);
  // Slows the child a little, so that polling every 20 milliseconds can catch it between two
  // packages.
  fake.set_answer_delay(Endpoint::ExportPart, std::chrono::milliseconds(10));
  const json login = fake.issue_login();
  const std::string from = _format_ksef_datetime(first - std::chrono::hours(24)).substr(0, 10);

  testsupport::ScopedEnv env_storage(CHILD_STORAGE, storage.path().c_str());
  testsupport::ScopedEnv env_api(CHILD_API, fake.base_url().c_str());
  testsupport::ScopedEnv env_login(CHILD_LOGIN, login.dump().c_str());
  testsupport::ScopedEnv env_from(CHILD_FROM, from.c_str());
  std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  // Without the filter the child would run the whole program, this test included, and spawn
  // children of its own.
  std::string filter = "--gtest_filter=DownloadKillChild.*";
  char* argv[] = {program.data(), filter.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);

  // Killed once a few packages are in, well before the last.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // The deadline is real time. If it passes, the child is killed all the same and the check for
  // 600 rows below reports it.
  while (count_rows(storage.path(), "faktury") < 600 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // kill also succeeds on a child that has ended but was not waited for, so only the wait status
  // shows that the signal ended it. Counting rows after waitpid means that nobody is still
  // writing.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before the kill";
  const long long kept = count_rows(storage.path(), "faktury");
  const std::string checkpoint = export_checkpoint(storage.path());
  ASSERT_GE(kept, 600);
  ASSERT_LT(kept, INVOICES) << "the kill came after the last package";
  ASSERT_FALSE(checkpoint.empty());
  EXPECT_EQ(count_rows(storage.path(), "faktury_meta"), kept) << "every invoice kept came with its XML";

  const size_t asked = fake.requests_to(Endpoint::Export).size();
  testsupport::FakeClock clock(whole_second_now());
  fake.set_answer_delay(Endpoint::ExportPart, std::chrono::milliseconds(0));
  json job = run_job(fake.base_url(), ksef::login_from_redemption(login), from, clock);
  EXPECT_EQ(job["success"], true) << job.dump();
  // Had the killed run kept 750, the second would have to report 2,250: invoices already stored
  // must not count as downloaded.
  EXPECT_EQ(job["downloaded_total"], INVOICES - kept) << "only what the killed run had not stored is new";
  EXPECT_EQ(count_rows(storage.path(), "faktury"), INVOICES);
  EXPECT_EQ(count_rows(storage.path(), "faktury_meta"), INVOICES);
  auto resumed = fake.requests_to(Endpoint::Export);
  ASSERT_GT(resumed.size(), asked);
  // The second run was given the original start date, yet its first export must begin at the
  // checkpoint. The index skips the exports the killed run asked for.
  EXPECT_EQ(json::parse(resumed[asked].body)["filters"]["dateRange"]["from"], checkpoint);
}

}  // namespace
