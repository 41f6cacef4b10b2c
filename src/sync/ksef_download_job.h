// The "Pobierz z KSeF" job: all four tabs, metadata and XML together (download_tab), on a
// background thread with its record in SYNC_JOBS: the tab, how many invoices of how many, the
// countdown while KSeF's limit runs, and at the end the outcome of every tab. Its KSeF login
// renews itself; a login that can't be renewed ends the job as "reauth_required".
#pragma once
#include <memory>
#include <string>

#include "ksef/ksef_tokens.h"
#include "sync/sync_jobs.h"
#include "sync/sync_services.h"

namespace invoice_sync {

inline constexpr const char* DOWNLOAD_JOB_MODE = "ksef";

struct DownloadJobRequest {
  std::string job_id;
  std::string nip;
  std::shared_ptr<ksef::KsefTokens> tokens;  // used on the job's thread only; never in the record
  std::string date_from_form;                // YYYY-MM-DD or empty: where a tab's first export starts
};

// Registers the job (unless one of the same NIP is unfinished) and runs it on a detached thread.
SyncJobRegistration start_download_job(std::shared_ptr<ksef::KsefTokens> tokens, const std::string& nip,
                                       const std::string& date_from_form, const SyncServices& services);

// The job itself, on the calling thread; every failure ends up in the record.
void _run_download_job(const DownloadJobRequest& request, const SyncServices& services);

}  // namespace invoice_sync
