// The background job that sends one draft's FA(3) document to KSeF in an online session,
// follows it until KSeF has decided and records the outcome in the draft and the job record.
// The references are stored the moment KSeF has them, so that whatever happens afterwards (a
// dropped connection, the process killed) the invoice is followed up, never sent again.
#pragma once
#include <cstdint>
#include <string>

#include "send/send_services.h"

namespace draft_send {

struct DraftSendRequest {
  std::string job_id;
  std::int64_t draft_id = 0;
  std::string xml;        // the document stored with the draft as the one sent
  KsefCredentials login;  // used for KSeF only, never written to the record
};

// Runs the job on a detached thread (it does not keep the process alive).
void start_draft_send_job(const DraftSendRequest& request, const DraftSendServices& services);

// The job itself, on the calling thread; every failure ends up in the draft and the record.
void _run_draft_send_job(const DraftSendRequest& request, const DraftSendServices& services);

}  // namespace draft_send
