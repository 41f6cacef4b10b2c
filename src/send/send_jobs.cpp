/*
 * Keeps an in-memory record for each job that sends a draft, keyed by job id, behind one mutex.
 * Registration looks for an unfinished job of the same draft and inserts the new record under a
 * single lock, so two callers cannot both start a send of one draft. Later updates find the record
 * by its id and change just the fields they carry. Lookups return JSON copies built under the
 * lock, so no pointer into the map outlives it.
 */
#include "send/send_jobs.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "core/stop_gate.h"
#include "core/uuid.h"
#include "send/send_texts.h"

namespace draft_send {
namespace {

struct DraftSendJob {
  std::string job_id;
  std::int64_t draft_id = 0;
  // The map is ordered by job id, a random UUID, so its order says nothing about age; this number
  // does.
  std::uint64_t sequence = 0;  // order of registration
  std::string status = "running";
  bool finished = false;
  bool success = false;
  std::string message = SEND_STARTING;
  std::string created_at;
  std::string updated_at;
  nlohmann::json outcome = nlohmann::json::object();
};

struct DraftSendJobRegistry {
  std::mutex DRAFT_SEND_JOBS_LOCK;
  std::map<std::string, DraftSendJob> DRAFT_SEND_JOBS;
  std::uint64_t registered = 0;
};

// Never destroyed: detached job threads may still update it while the process exits.
DraftSendJobRegistry& registry() {
  static auto* jobs = new DraftSendJobRegistry();
  return *jobs;
}

nlohmann::json to_json(const DraftSendJob& job) {
  nlohmann::json record = {{"job_id", job.job_id},         {"draft_id", job.draft_id},
                           {"status", job.status},         {"finished", job.finished},
                           {"success", job.success},       {"message", job.message},
                           {"created_at", job.created_at}, {"updated_at", job.updated_at}};
  // Merged last and at the top level: an outcome key named like one of the fixed fields would
  // replace that field.
  for (const auto& [key, value] : job.outcome.items()) record[key] = value;
  return record;
}

// The caller must hold the lock and finish with the pointer before releasing it. A draft with jobs
// numbered 3 and 7 gets number 7; null when it has none.
const DraftSendJob* latest_of_draft_locked(const DraftSendJobRegistry& r, std::int64_t draft_id) {
  const DraftSendJob* latest = nullptr;
  for (const auto& [id, job] : r.DRAFT_SEND_JOBS)
    if (job.draft_id == draft_id && (!latest || job.sequence > latest->sequence)) latest = &job;
  return latest;
}

}  // namespace

DraftSendJobRegistration register_draft_send_job(std::int64_t draft_id, const std::string& now) {
  std::string id = core::uuid4();
  auto& r = registry();
  std::lock_guard guard(r.DRAFT_SEND_JOBS_LOCK);
  // Asked under the lock that has_unfinished_draft_send_jobs also takes: once the stop has begun,
  // a job is either already in the map for that check to see, or refused here.
  if (core::stop_begun()) throw std::runtime_error(core::STOPPING_MESSAGE);
  if (const DraftSendJob* latest = latest_of_draft_locked(r, draft_id); latest && !latest->finished)
    return {false, latest->job_id};
  DraftSendJob job;
  job.job_id = id;
  job.draft_id = draft_id;
  job.sequence = ++r.registered;
  job.created_at = job.updated_at = now;
  r.DRAFT_SEND_JOBS.emplace(id, std::move(job));
  return {true, id};
}

void _update_draft_send_job(const std::string& job_id, const DraftSendJobUpdate& u, const std::string& now) {
  auto& r = registry();
  std::lock_guard guard(r.DRAFT_SEND_JOBS_LOCK);
  auto it = r.DRAFT_SEND_JOBS.find(job_id);
  if (it == r.DRAFT_SEND_JOBS.end()) return;
  DraftSendJob& job = it->second;
  if (u.status) job.status = *u.status;
  if (u.finished) job.finished = *u.finished;
  if (u.success) job.success = *u.success;
  if (u.message) job.message = *u.message;
  // Replaces the whole outcome object; keys of an earlier outcome are not merged in.
  if (u.outcome) job.outcome = *u.outcome;
  job.updated_at = now;
}

void _discard_draft_send_job(const std::string& job_id) {
  auto& r = registry();
  std::lock_guard guard(r.DRAFT_SEND_JOBS_LOCK);
  r.DRAFT_SEND_JOBS.erase(job_id);
}

std::optional<nlohmann::json> _find_draft_send_job_for_draft(std::int64_t draft_id) {
  auto& r = registry();
  std::lock_guard guard(r.DRAFT_SEND_JOBS_LOCK);
  const DraftSendJob* latest = latest_of_draft_locked(r, draft_id);
  if (!latest) return std::nullopt;
  return to_json(*latest);
}

bool has_unfinished_draft_send_jobs() {
  auto& r = registry();
  std::lock_guard guard(r.DRAFT_SEND_JOBS_LOCK);
  for (const auto& [id, job] : r.DRAFT_SEND_JOBS)
    if (!job.finished) return true;
  return false;
}

void _clear_draft_send_jobs() {
  // The counter is left alone, so sequence numbers go on rising after a clear.
  auto& r = registry();
  std::lock_guard guard(r.DRAFT_SEND_JOBS_LOCK);
  r.DRAFT_SEND_JOBS.clear();
}

}  // namespace draft_send
