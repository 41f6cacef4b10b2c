// DRAFT_SEND_JOBS: the process-wide registry of the jobs that send drafts to KSeF, one record
// per job, guarded by DRAFT_SEND_JOBS_LOCK. Records stay for the life of the process so that the
// page can poll them; a record never holds the access token or the document.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace draft_send {

// The fields a job update changes; absent fields stay as they are. The KSeF outcome fields are
// given once, when the job ends with KSeF's answer.
struct DraftSendJobUpdate {
  std::optional<std::string> status = std::nullopt;  // "done" or "error"
  std::optional<bool> finished = std::nullopt;
  std::optional<bool> success = std::nullopt;
  std::optional<std::string> message = std::nullopt;
  std::optional<nlohmann::json> outcome = std::nullopt;  // session_reference_number, invoice_reference_number,
                                                         // ksef_number, ksef_send_status, ksef_last_code
};

struct DraftSendJobRegistration {
  bool created = false;  // false: an unfinished job of the draft exists, job_id is that one's
  std::string job_id;
};

// Registers a running job of the draft unless an unfinished one exists (one check and insert
// under the lock); `now` is the registration time. Throws std::runtime_error once the program's
// stop has begun.
DraftSendJobRegistration register_draft_send_job(std::int64_t draft_id, const std::string& now);

// Both do nothing for an unknown id.
void _update_draft_send_job(const std::string& job_id, const DraftSendJobUpdate& update, const std::string& now);
// Removes a job that never started (its draft could not be taken for the send).
void _discard_draft_send_job(const std::string& job_id);

// A copy of the most recently registered job of the draft, made under the lock; nothing when
// the draft has none.
std::optional<nlohmann::json> _find_draft_send_job_for_draft(std::int64_t draft_id);

// True while any job has not finished (the program's stop asks before it ends the process).
bool has_unfinished_draft_send_jobs();

// Forgets every record (tests begin each case with an empty registry).
void _clear_draft_send_jobs();

}  // namespace draft_send
