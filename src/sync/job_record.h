// What both synchronisation jobs do with their SYNC_JOBS record: start on a detached thread,
// count a KSeF limit down second by second, and write the outcome of their tabs at the end.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "sync/metadata_sync.h"
#include "sync/sync_jobs.h"

namespace invoice_sync {

// Registers a job of `nip` (unless one of it is unfinished) and runs `body(job_id)` on a
// detached thread; the body ends its record itself, whatever happens in it.
SyncJobRegistration launch_sync_job(const std::string& nip, const std::string& mode,
                                    std::function<void(const std::string& job_id)> body);

// Runs the job's body; an error escaping it ends the record as "error" with `error_prefix` and
// the error's text.
void run_in_record(const std::string& job_id, const std::string& error_prefix, const std::function<void()>& body);

// "waiting_rate_limit" with the seconds left, from `seconds` down to 1, one second each.
void count_down_in_record(const std::string& job_id, int seconds, const std::string& message, core::Clock& clock);

struct OutcomeTexts {
  std::function<std::string(int total)> success;                  // every tab ok
  std::function<std::string(const TabSyncResult& first)> failed;  // a tab failed, not by 401 or 429
};

// The final record: "reauth_required" when a tab hit 401, else "done"; the message of the
// first 401, else of the first 429 (with its wait), else of `texts`.
void finish_in_record(const std::string& job_id, const std::vector<TabSyncResult>& results, int total,
                      const OutcomeTexts& texts);

}  // namespace invoice_sync
