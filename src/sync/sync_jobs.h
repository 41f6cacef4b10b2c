// SYNC_JOBS: the process-wide registry of background synchronisation jobs, one record per job,
// guarded by SYNC_JOBS_LOCK. Records stay for the life of the process so the page can poll them.
// A record never holds the access token.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace invoice_sync {

// The fields a job update changes; absent fields stay as they are.
struct SyncJobUpdate {
  std::optional<std::string> status = std::nullopt;
  std::optional<bool> finished = std::nullopt;
  std::optional<bool> success = std::nullopt;
  std::optional<bool> requires_reauth = std::nullopt;
  std::optional<std::string> current_tab = std::nullopt;
  std::optional<int> downloaded_total = std::nullopt;
  std::optional<std::string> message = std::nullopt;
  std::optional<int> wait_seconds = std::nullopt;
  std::optional<nlohmann::json> results = std::nullopt;
  std::optional<int> progress_done = std::nullopt;   // invoices of the current step stored so far
  std::optional<int> progress_total = std::nullopt;  // ... of how many (0: not known yet)
};

struct SyncJobRegistration {
  bool created = false;  // false: an unfinished job of the same NIP exists, job_id is that one's
  std::string job_id;
};

// Registers a running job for `nip` unless an unfinished one exists for it (one check and
// insert under the lock). Throws std::runtime_error once the program's stop has begun.
SyncJobRegistration register_sync_job(const std::string& nip, const std::string& mode);

// The id of an unfinished job of `nip`, if there is one.
std::optional<std::string> unfinished_sync_job(const std::string& nip);

// Both do nothing for an unknown id.
void _update_sync_job(const std::string& job_id, const SyncJobUpdate& update);
void _append_sync_log(const std::string& job_id, const std::string& message);  // keeps the last 20

// Ends the record as "error", not successful, with the message (also logged).
void _end_sync_job_with_error(const std::string& job_id, const std::string& message);

// The record as JSON (every field), built under the lock; nothing for an unknown id.
std::optional<nlohmann::json> sync_job_snapshot(const std::string& job_id);

// True while any job has not finished (the program's stop asks before it ends the process).
bool has_unfinished_sync_jobs();

// A random version-4 UUID in its 36-character form.
std::string make_job_id();

}  // namespace invoice_sync
