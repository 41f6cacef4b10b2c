// The background synchronisation job: stage 1 for one tab or all four, waiting out KSeF's 429
// answers with a countdown in its SYNC_JOBS record and resuming from the checkpoint.
#pragma once
#include <memory>
#include <string>

#include "ksef/ksef_tokens.h"
#include "sync/sync_jobs.h"
#include "sync/sync_services.h"

namespace invoice_sync {

struct SyncJobRequest {
  std::string job_id;
  std::string access_token;  // used for KSeF only, never written to the record
  std::string nip;
  std::string mode;  // "current" or "all"
  std::string tab;   // "1".."4", the tab of "current"
  std::shared_ptr<ksef::KsefTokens> tokens = nullptr;  // when given, the login that renews `access_token`
};

// Registers the job (unless one of the same NIP is unfinished) and runs it on a detached thread.
SyncJobRegistration start_sync_job(const std::string& access_token, const std::string& nip, const std::string& mode,
                                   const std::string& tab, const SyncServices& services,
                                   std::shared_ptr<ksef::KsefTokens> tokens = nullptr);

// The job itself, on the calling thread; every failure ends up in the record.
void _run_sync_job(const SyncJobRequest& request, const SyncServices& services);

}  // namespace invoice_sync
