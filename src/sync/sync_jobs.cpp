/*
 * Keeps the records of background jobs in one map, keyed by job id and guarded by a single mutex.
 * Job threads change their record through partial updates and log lines, while readers get a JSON
 * copy. Each public function that touches the map takes the lock itself; helpers ending in _locked
 * expect the caller to hold it, since std::mutex cannot be locked twice by one thread.
 */
#include "sync/sync_jobs.h"

#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

#include "core/stop_gate.h"
#include "core/uuid.h"
#include "sync/sync_settings.h"

namespace invoice_sync {
namespace {

// The defaults describe a job that has just started, so registration fills in only the id, NIP,
// mode and first message.
struct SyncJob {
  std::string job_id;
  std::string status = "running";
  bool finished = false;
  bool success = false;
  bool requires_reauth = false;
  std::string requested_nip;
  std::string mode;
  std::string current_tab;
  int downloaded_total = 0;
  std::string message;
  int wait_seconds = 0;
  std::string last_event = "start";
  nlohmann::json results = nlohmann::json::array();
  std::deque<std::string> logs;
  int progress_done = 0;
  int progress_total = 0;
};

struct SyncJobRegistry {
  std::mutex SYNC_JOBS_LOCK;
  std::map<std::string, SyncJob> SYNC_JOBS;
};

// Never destroyed: detached job threads may still update it while the process exits.
SyncJobRegistry& registry() {
  static auto* jobs = new SyncJobRegistry();
  return *jobs;
}

void append_log_locked(SyncJob& job, const std::string& message) {
  // Appends first and trims after, so a full log of 20 lines drops its oldest when the 21st
  // arrives.
  job.logs.push_back(message);
  while (job.logs.size() > SYNC_JOB_LOG_LENGTH) job.logs.pop_front();
}

// Presence decides, not the value: a given 0 or empty string overwrites the field, which is how
// wait_seconds = 0 clears a countdown.
template <class T>
void apply(std::optional<T> const& value, T& field) {
  if (value) field = *value;
}

}  // namespace

std::string make_job_id() { return core::uuid4(); }

namespace {

// Goes by `finished`, not by `status`. The scan is linear over all records, including those of
// finished jobs.
std::optional<std::string> unfinished_job_locked(const SyncJobRegistry& r, const std::string& nip) {
  for (const auto& [id, job] : r.SYNC_JOBS) {
    if (!job.finished && job.requested_nip == nip) return id;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unfinished_sync_job(const std::string& nip) {
  auto& r = registry();
  std::lock_guard guard(r.SYNC_JOBS_LOCK);
  return unfinished_job_locked(r, nip);
}

SyncJobRegistration register_sync_job(const std::string& nip, const std::string& mode) {
  // Made before locking to keep the locked part short; the id is simply dropped when an unfinished
  // job already exists.
  std::string id = make_job_id();
  auto& r = registry();
  std::lock_guard guard(r.SYNC_JOBS_LOCK);
  // Checked under the same lock as the insert. A registration that passes has its record in the
  // map before the lock is released, so a has_unfinished_sync_jobs() call made after the stop has
  // begun cannot overlook it.
  if (core::stop_begun()) throw std::runtime_error(core::STOPPING_MESSAGE);
  // Must share the lock with the emplace below; otherwise two simultaneous requests for one NIP
  // could both find nothing and both start.
  if (auto existing = unfinished_job_locked(r, nip)) return {false, *existing};
  SyncJob job;
  job.job_id = id;
  job.requested_nip = nip;
  job.mode = mode;
  job.message = "Rozpoczynam synchronizację...";
  append_log_locked(job, job.message);
  r.SYNC_JOBS.emplace(id, std::move(job));
  return {true, id};
}

void _update_sync_job(const std::string& job_id, const SyncJobUpdate& u) {
  auto& r = registry();
  std::lock_guard guard(r.SYNC_JOBS_LOCK);
  auto it = r.SYNC_JOBS.find(job_id);
  if (it == r.SYNC_JOBS.end()) return;
  SyncJob& job = it->second;
  // All fields of one update change under a single lock, so a snapshot sees either none or all of
  // them.
  apply(u.status, job.status);
  apply(u.finished, job.finished);
  apply(u.success, job.success);
  apply(u.requires_reauth, job.requires_reauth);
  apply(u.current_tab, job.current_tab);
  apply(u.downloaded_total, job.downloaded_total);
  apply(u.message, job.message);
  apply(u.wait_seconds, job.wait_seconds);
  apply(u.results, job.results);
  apply(u.progress_done, job.progress_done);
  apply(u.progress_total, job.progress_total);
}

void _append_sync_log(const std::string& job_id, const std::string& message) {
  auto& r = registry();
  std::lock_guard guard(r.SYNC_JOBS_LOCK);
  auto it = r.SYNC_JOBS.find(job_id);
  if (it != r.SYNC_JOBS.end()) append_log_locked(it->second, message);
}

void _end_sync_job_with_error(const std::string& job_id, const std::string& message) {
  // The update and the log line take the lock separately, so a snapshot in between can show the
  // error before its log entry.
  _update_sync_job(job_id, {.status = "error", .finished = true, .success = false, .message = message, .wait_seconds = 0});
  _append_sync_log(job_id, message);
}

bool has_unfinished_sync_jobs() {
  auto& r = registry();
  std::lock_guard guard(r.SYNC_JOBS_LOCK);
  for (const auto& [id, job] : r.SYNC_JOBS) {
    if (!job.finished) return true;
  }
  return false;
}

std::optional<nlohmann::json> sync_job_snapshot(const std::string& job_id) {
  auto& r = registry();
  std::lock_guard guard(r.SYNC_JOBS_LOCK);
  auto it = r.SYNC_JOBS.find(job_id);
  if (it == r.SYNC_JOBS.end()) return std::nullopt;
  const SyncJob& job = it->second;
  // The JSON holds copies of the values, so the caller can use it after the lock is released while
  // the job goes on changing its record.
  return nlohmann::json{{"job_id", job.job_id},
                        {"status", job.status},
                        {"finished", job.finished},
                        {"success", job.success},
                        {"requires_reauth", job.requires_reauth},
                        {"requested_nip", job.requested_nip},
                        {"mode", job.mode},
                        {"current_tab", job.current_tab},
                        {"downloaded_total", job.downloaded_total},
                        {"message", job.message},
                        {"wait_seconds", job.wait_seconds},
                        {"last_event", job.last_event},
                        {"results", job.results},
                        {"logs", job.logs},
                        {"progress_done", job.progress_done},
                        {"progress_total", job.progress_total}};
}

}  // namespace invoice_sync
