/*
 * Pairs each job registry's label with its own check for unfinished jobs, and reads from the
 * request whether the caller would wait for them.
 */
#include "web/program_stop_request.h"

#include <algorithm>

#include "send/send_jobs.h"
#include "sync/sync_jobs.h"
#include "web/form.h"

namespace web {

std::vector<update::JobRegistryCheck> job_registries() {
  return {{"synchronizacja faktur z KSeF", invoice_sync::has_unfinished_sync_jobs},
          {"wysyłka faktury do KSeF", draft_send::has_unfinished_draft_send_jobs}};
}

bool wait_for_jobs_requested(const httplib::Request& req) {
  std::string value = trim(form_value(req, "wait"));
  // Trimmed and lower-cased first, so " TRUE " counts as yes.
  std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return value == "1" || value == "true" || value == "yes" || value == "on";
}

}  // namespace web
