/*
 * Runs stage 1 for the requested tabs one after another and reports to the job's record as it
 * goes. A tab stopped by a 429 is counted down and started again, up to a limit; its outcome then
 * joins the results from which the record is closed. One KSeF manager and one running total serve
 * all the tabs, so both carry over from tab to tab and from attempt to attempt.
 */
#include "sync/sync_job.h"

#include <vector>

#include "sync/job_record.h"
#include "sync/metadata_sync.h"
#include "sync/rate_limit_state.h"
#include "sync/sync_settings.h"

namespace invoice_sync {
namespace {

class JobRun {
 public:
  JobRun(const SyncJobRequest& request, const SyncServices& services)
      : request_(request),
        services_(services),
        clock_(*services.clock),
        manager_(services.api_url, request.tokens, request.access_token, request.nip, clock_) {}

  void run() {
    int limit = resume_max_attempts();
    std::vector<std::string> tabs = request_.mode == "all" ? std::vector<std::string>{"1", "2", "3", "4"}
                                                           : std::vector<std::string>{request_.tab};
    // An ordinary error in one tab does not keep the later ones from running; an expired login or
    // used-up resumes end the loop. The result is stored before the break, so finish() sees the
    // failure too.
    for (const auto& tab : tabs) {
      TabSyncResult result = tab_with_resumes(tab, limit);
      results_.push_back(result);
      update({.wait_seconds = 0});
      if (result.auth_expired || stop_) break;
    }
    finish();
  }

 private:
  TabSyncResult tab_with_resumes(const std::string& tab, int limit) {
    update({.current_tab = tab});
    // The count starts anew for each tab. With a limit of 6, six 429s are waited out and the
    // seventh gives up.
    for (int resumes = 0;;) {
      TabSyncResult result = stage1(tab);
      if (!result.rate_limited) return result;
      ++resumes;
      int wait = result.wait_seconds.value_or(0);
      // Without a positive wait in the result, the time left on the shared "meta" limit is used,
      // then the default wait.
      if (wait <= 0) wait = _get_rate_limit_seconds_left("meta", clock_);
      if (wait <= 0) wait = RATE_LIMIT_WAIT_SECONDS;
      if (resumes > limit) {
        std::string message = "Przekroczono maksymalną liczbę wznowień po 429 (" + std::to_string(limit) + ").";
        log(message);
        stop_ = true;
        // The count is 0 here, but what earlier attempts saved is already in total_.
        return {false, tab, message, true, wait, false, 0};
      }
      log((result.message.empty() ? std::string("429: limit zapytań KSeF aktywny.") : result.message) +
          " Wznowienie " + std::to_string(resumes) + "/" + std::to_string(limit) + ".");
      count_down_in_record(request_.job_id, wait, result.message, clock_);
      update({.status = "running", .message = "Wznawiam synchronizację po limicie 429...", .wait_seconds = 0});
    }
  }

  TabSyncResult stage1(const std::string& tab) {
    // Progress counts from zero in each attempt, so the earlier total is added: 30 saved before
    // and 20 now show as 50.
    int before = total_;
    ProgressCallback progress = [&](const SyncProgress& p) {
      update({.downloaded_total = before + p.downloaded, .message = p.message, .wait_seconds = p.wait_seconds});
      if (!p.message.empty()) log(p.message);
    };
    TabSyncResult result = _sync_invoices_for_tab(tab, manager_, "", progress, {*services_.store, clock_});
    total_ += result.count;
    update({.downloaded_total = total_});
    return result;
  }

  void finish() {
    finish_in_record(request_.job_id, results_, total_,
                     {[](int total) {
                        return total > 0 ? "Pobrano nowych metadanych: " + std::to_string(total) : "Brak nowych danych do pobrania";
                      },
                      [](const TabSyncResult&) { return std::string("Synchronizacja zakończona z błędami. Sprawdź logi."); }});
  }

  void update(const SyncJobUpdate& u) { _update_sync_job(request_.job_id, u); }
  void log(const std::string& message) { _append_sync_log(request_.job_id, message); }

  const SyncJobRequest& request_;
  const SyncServices& services_;
  // Must stay declared before manager_, whose construction uses it.
  core::Clock& clock_;
  ksef::KsefInvoiceManager manager_;
  std::vector<TabSyncResult> results_;
  int total_ = 0;
  bool stop_ = false;
};

}  // namespace

void _run_sync_job(const SyncJobRequest& request, const SyncServices& services) {
  run_in_record(request.job_id, "Błąd synchronizacji: ", [&] { JobRun(request, services).run(); });
}

SyncJobRegistration start_sync_job(const std::string& access_token, const std::string& nip, const std::string& mode,
                                   const std::string& tab, const SyncServices& services,
                                   std::shared_ptr<ksef::KsefTokens> tokens) {
  // Captures by value, because the job outlives the caller's arguments.
  return launch_sync_job(nip, mode, [=](const std::string& job_id) {
    _run_sync_job({job_id, access_token, nip, mode, tab, tokens}, services);
  });
}

}  // namespace invoice_sync
