/*
 * Carries a synchronisation job's record from registration to its final state. launch_sync_job()
 * registers the job and starts its thread, whose body can wrap its work in run_in_record(), show
 * waits with count_down_in_record() and close with finish_in_record(). The functions share nothing
 * but the job id, through which each updates the record.
 */
#include "sync/job_record.h"

#include <thread>

namespace invoice_sync {

SyncJobRegistration launch_sync_job(const std::string& nip, const std::string& mode,
                                    std::function<void(const std::string& job_id)> body) {
  SyncJobRegistration registration = register_sync_job(nip, mode);
  // The registration of the unfinished job goes back to the caller and no second thread starts.
  if (!registration.created) return registration;
  try {
    // Body and id are captured by copy, because the detached thread can outlive this call and its
    // arguments.
    std::thread([body, id = registration.job_id] { body(id); }).detach();
  } catch (const std::exception& e) {
    // The record already exists, so it is ended here; left unfinished, it would block the next
    // job.
    _end_sync_job_with_error(registration.job_id, std::string("Nie można uruchomić zadania: ") + e.what());
    throw;
  }
  return registration;
}

// An exception leaving a thread's function would terminate the whole program, so everything is
// caught here.
void run_in_record(const std::string& job_id, const std::string& error_prefix, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    _end_sync_job_with_error(job_id, error_prefix + e.what());
  } catch (...) {
    _end_sync_job_with_error(job_id, error_prefix + "nieznany blad");
  }
}

void count_down_in_record(const std::string& job_id, int seconds, const std::string& message, core::Clock& clock) {
  for (int second = seconds; second >= 1; --second) {
    _update_sync_job(job_id, {.status = "waiting_rate_limit", .message = message, .wait_seconds = second});
    clock.sleep_for(std::chrono::seconds(1));
  }
}

void finish_in_record(const std::string& job_id, const std::vector<TabSyncResult>& results, int total,
                      const OutcomeTexts& texts) {
  bool success = true;
  const TabSyncResult* auth = nullptr;
  const TabSyncResult* limited = nullptr;
  const TabSyncResult* failed = nullptr;
  nlohmann::json listed = nlohmann::json::array();
  // Keeps the first result of each kind as a pointer into `results`. An empty list counts as
  // success.
  for (const auto& r : results) {
    success = success && r.ok;
    if (r.auth_expired && !auth) auth = &r;
    if (r.rate_limited && !limited) limited = &r;
    if (!r.ok && !failed) failed = &r;
    listed.push_back(to_json(r));
  }
  std::string message;
  int wait = 0;
  if (success) {
    message = texts.success(total);
  } else if (auth) {
    message = auth->message;
  } else if (limited) {
    message = limited->message;
    wait = limited->wait_seconds.value_or(0);
  } else {
    // `failed` is set here, since `success` is false only when some result was not ok.
    message = texts.failed(*failed);
  }
  _update_sync_job(job_id, {.status = auth ? "reauth_required" : "done",
                            .finished = true,
                            .success = success,
                            .requires_reauth = auth != nullptr,
                            .downloaded_total = total,
                            .message = message,
                            .wait_seconds = wait,
                            .results = listed});
  _append_sync_log(job_id, message);
}

}  // namespace invoice_sync
