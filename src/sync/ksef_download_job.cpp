/*
 * Downloads the four tabs one after another through download_tab, which calls back through three
 * hooks: one waits out a limit, one passes progress on, one writes to the job's log. A DownloadRun
 * lives for one job and carries the totals from tab to tab. A tab that ends rate limited or with
 * an expired login stops the loop, while other outcomes let the next tab start. Either way
 * finish() then closes the record with the results gathered so far.
 */
#include "sync/ksef_download_job.h"

#include <vector>

#include "sync/download_tab.h"
#include "sync/job_record.h"
#include "sync/rate_limit_state.h"
#include "sync/sync_settings.h"

namespace invoice_sync {
namespace {

const std::vector<std::string> TABS{"1", "2", "3", "4"};

class DownloadRun {
 public:
  DownloadRun(const DownloadJobRequest& request, const SyncServices& services)
      : request_(request),
        services_(services),
        clock_(*services.clock),
        manager_(services.api_url, request.tokens, request.nip, clock_) {}

  void run() {
    limit_ = resume_max_attempts();
    DownloadHooks hooks{[this](const std::string& kind) { return wait_limit(kind); },
                        [this](const std::string& message, int done, int total) { progress(message, done, total); },
                        [this](const std::string& line) { log(line); }};
    for (const auto& tab : TABS) {
      // The allowance of resumptions is per tab: waits spent on tab 1 take nothing from tab 2.
      resumes_ = 0;
      update({.current_tab = tab, .progress_done = 0, .progress_total = 0});
      TabSyncResult result = download_tab(tab, request_.date_from_form, manager_, {*services_.store, clock_}, hooks);
      // wait_limit leaves resumes_ above limit_ only when it refused to wait. A tab that was rate
      // limited without that refusal keeps its own message.
      if (result.rate_limited && resumes_ > limit_) {
        result.message = "Przekroczono maksymalną liczbę wznowień po 429 (" + std::to_string(limit_) + ").";
      }
      total_ += result.count;
      results_.push_back(result);
      update({.downloaded_total = total_, .wait_seconds = 0});
      if (result.auth_expired || result.rate_limited) break;
    }
    finish();
  }

 private:
  // KSeF's limit of `kind`, while it runs, counted down in the record second by second.
  bool wait_limit(const std::string& kind) {
    int left = _get_rate_limit_seconds_left(kind, clock_);
    if (left <= 0) return true;
    // Counted before the test: with a limit of 3 the fourth wait is refused and resumes_ stays at
    // 4, which run() then recognises.
    if (++resumes_ > limit_) {
      log("Przekroczono maksymalną liczbę wznowień po 429 (" + std::to_string(limit_) + ").");
      return false;
    }
    std::string message = _get_rate_limit_message(kind, clock_);
    log(message + " Wznowienie " + std::to_string(resumes_) + "/" + std::to_string(limit_) + ".");
    count_down_in_record(request_.job_id, left, message, clock_);
    update({.status = "running", .message = "Wznawiam pobieranie po limicie KSeF...", .wait_seconds = 0});
    return true;
  }

  void progress(const std::string& message, int done, int total) {
    // `done` counts within the current tab and total_ holds the finished ones: 40 from before and
    // 5 now show as 45.
    update({.downloaded_total = total_ + done, .message = message, .progress_done = done, .progress_total = total});
    if (message != last_message_) log(message);
    last_message_ = message;
  }

  void finish() {
    finish_in_record(request_.job_id, results_, total_,
                     {[](int total) {
                        return total > 0 ? "Pobrano z KSeF faktur: " + std::to_string(total) + "." : "Brak nowych faktur w KSeF.";
                      },
                      [](const TabSyncResult& failed) { return std::string(tab_title(failed.tab)) + ": " + failed.message; }});
  }

  void update(const SyncJobUpdate& u) { _update_sync_job(request_.job_id, u); }
  void log(const std::string& message) { _append_sync_log(request_.job_id, message); }

  const DownloadJobRequest& request_;
  const SyncServices& services_;
  core::Clock& clock_;
  ksef::KsefInvoiceManager manager_;
  std::vector<TabSyncResult> results_;
  int total_ = 0;
  int limit_ = 1;
  int resumes_ = 0;
  std::string last_message_;
};


}  // namespace

void _run_download_job(const DownloadJobRequest& request, const SyncServices& services) {
  // The run is built inside the callback, so that an exception from its constructor reaches the
  // record like one from run().
  run_in_record(request.job_id, "Błąd pobierania z KSeF: ", [&] { DownloadRun(request, services).run(); });
}

SyncJobRegistration start_download_job(std::shared_ptr<ksef::KsefTokens> tokens, const std::string& nip,
                                       const std::string& date_from_form, const SyncServices& services) {
  // Captured by value, `services` included: the detached thread can outlive the caller's
  // arguments, and references to them would dangle.
  return launch_sync_job(nip, DOWNLOAD_JOB_MODE, [=](const std::string& job_id) {
    _run_download_job({job_id, nip, tokens, date_from_form}, services);
  });
}

}  // namespace invoice_sync
