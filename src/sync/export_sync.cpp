// The export of one tab: adjacent windows of at most 89 days from its checkpoint, one export per
// window held at KSeF's high-water mark, and a truncated package followed by the next export from
// the last date it brought. Each export has a key of its own.
#include "core/log.h"
#include "ksef/ksef_error.h"
#include "sync/download_tab.h"
#include "sync/export_package_sync.h"
#include "sync/ksef_datetime.h"
#include "sync/meta_windows.h"
#include "sync/rate_limit_state.h"
#include "sync/sync_settings.h"

namespace invoice_sync {
namespace {

constexpr int KSEF_REFUSES_SUBJECT = 21181;
// Seconds between status reads: soon at first, then every ten (KSeF allows 600 reads an hour).
constexpr int POLL_STEPS[] = {1, 2, 3, 5, 10};

// Serves one export of a tab: `run` walks the windows, `one_package` orders, awaits and stores one
// export, and the helpers turn a failure into the tab's result. Manager, context, hooks and count
// are references and must outlive it.
class ExportRun {
 public:
  ExportRun(const std::string& tab, const std::string& subject, ksef::KsefInvoiceManager& manager,
            const Stage1Context& context, const DownloadHooks& hooks, int& count)
      : tab_(tab), subject_(subject), manager_(manager), context_(context), hooks_(hooks), count_(count) {}

  // Gives nothing only when KSeF refuses the subject, otherwise the tab's result. A start 200 days
  // back gives windows of 89, 89 and 22 days; a start not before now gives none, and the tab
  // finishes with the count it came with.
  std::optional<TabSyncResult> run(const std::string& start) {
    for (const auto& window : _meta_windows(start, "", std::nullopt, context_.clock.now())) {
      std::string from = window.from;
      while (true) {
        auto step = one_package(from, window.to);
        if (step.result) return step.result;
        if (step.refused) return std::nullopt;
        if (step.next_from) {
          from = *step.next_from;
          continue;
        }
        if (step.window_done) break;
        return finished();  // KSeF's high-water mark is behind this window's end: what follows is not complete yet
      }
    }
    return finished();
  }

 private:
  // What one export means for the loop in `run`, which checks the fields in this order. With none
  // of them set the run finishes.
  struct Step {
    std::optional<TabSyncResult> result;   // the tab stops here
    bool refused = false;                  // KSeF does not export this subject
    std::optional<std::string> next_from;  // a truncated package: the same window goes on from here
    bool window_done = false;

    static Step stop(std::optional<TabSyncResult> result) {
      Step step;
      step.result = std::move(result);
      return step;
    }
  };

  std::string title() const { return std::string(tab_title(tab_)) + ": "; }

  Step one_package(const std::string& from, const std::string& to) {
    if (!hooks_.wait_limit("export")) return Step::stop(limited());
    hooks_.progress(title() + "zlecam eksport paczki faktur w KSeF", count_, 0);  // how many is not known yet
    // Prepared once, before the loop: an order repeated after a 429 goes out with the same
    // encryption that later opens the package.
    ksef::EncryptionContext encryption = manager_.prepare_export_encryption();
    std::string reference;
    while (true) {
      try {
        reference = manager_.start_invoice_export(subject_, from, to, encryption);
        break;
      } catch (const ksef::KsefError& e) {
        // Taken as a refusal only while nothing has been counted; with count_ above 0 the same
        // answer goes to `after_failure` and stops the tab as failed.
        if (e.http_status == 400 && e.ksef_code == KSEF_REFUSES_SUBJECT && count_ == 0) {
          hooks_.log(title() + "KSeF nie eksportuje faktur tej zakładki, pobieram je pojedynczo.");
          Step refused;
          refused.refused = true;
          return refused;
        }
        if (auto stop = after_failure(e)) return Step::stop(stop);
      }
    }
    hooks_.log(title() + "eksport " + reference + " od " + from);
    auto status = wait_for_package(reference);
    if (!status.package) return Step::stop(status.stop);
    const ksef::ExportPackage& package = *status.package;

    std::string end;
    if (package.is_truncated) {
      end = package.last_permanent_storage_date;
      // The continuation must lie past `from`, or the next export would ask for the same range
      // without end. From 10:00, a last date of 10:05 goes on; 10:00 or an empty one stops the
      // tab.
      if (end.empty() || compare_ksef_datetimes(end, from) <= 0) {
        return Step::stop(failed("KSeF obciął paczkę faktur, nie podając, gdzie ją kontynuować."));
      }
    } else {
      // The checkpoint may pass neither the mark nor the window's end. With `to` 12:00, a mark of
      // 11:40 gives 11:40 and leaves window_done false; a mark of 12:03 gives 12:00 and the window
      // is done.
      end = package.permanent_storage_hwm_date.empty() ? to : earlier_ksef_datetime(package.permanent_storage_hwm_date, to);
    }
    PackageTarget target{subject_, tab_, from, end};
    // Progress inside a package is added to this, as count_ grows only after the package is
    // stored. With 40 before it, 10 of 25 shows as 50 of 65.
    const int before = count_;
    try {
      auto stored = store_export_package(manager_, package, encryption, target, context_.store,
                                         [&](const std::string& message, int done, int total) {
                                           hooks_.progress(title() + message, before + done, before + total);
                                         });
      count_ += stored.stored;
      if (stored.without_xml > 0) {
        hooks_.log(title() + std::to_string(stored.without_xml) + " faktur paczka podała bez XML, pobiorę je pojedynczo.");
      }
      for (const auto& message : stored.oversized) hooks_.log(title() + message);
    } catch (const ksef::KsefError& e) {
      return Step::stop(failed(e.what()));  // what was kept lies behind its checkpoint: the next run goes on from there
    }
    Step next;
    if (package.is_truncated) next.next_from = end;
    else next.window_done = compare_ksef_datetimes(end, to) >= 0;
    return next;
  }

  struct Awaited {
    std::optional<ksef::ExportPackage> package;
    std::optional<TabSyncResult> stop;
  };

  // Reads the status until the package is ready, the export fails or the wait runs out. A read
  // repeated after a 429 moves on in POLL_STEPS but adds nothing to `waited`.
  Awaited wait_for_package(const std::string& reference) {
    hooks_.progress(title() + "KSeF przygotowuje paczkę faktur", count_, 0);
    int waited = 0;
    for (size_t poll = 0;; ++poll) {
      ksef::ExportStatus status;
      try {
        if (!hooks_.wait_limit("export")) return {std::nullopt, limited()};
        status = manager_.get_invoice_export_status(reference);
      } catch (const ksef::KsefError& e) {
        if (auto stop = after_failure(e)) return {std::nullopt, stop};
        continue;
      }
      if (status.code == ksef::EXPORT_READY) return {std::move(status.package), std::nullopt};
      if (status.code == ksef::EXPORT_BEYOND_HWM) return {std::nullopt, finished()};
      if (status.code != ksef::EXPORT_IN_PROGRESS) {
        std::string text = "[" + std::to_string(status.code) + "] " + status.description;
        for (const auto& d : status.details) text += " " + d;
        return {std::nullopt, failed("KSeF nie przygotował paczki faktur: " + text)};
      }
      // The index stops at the last entry, so the pauses run 1, 2, 3, 5, 10, 10 and their sum goes
      // 1, 3, 6, 11, 21, 31.
      int step = POLL_STEPS[std::min(poll, std::size(POLL_STEPS) - 1)];
      // Checked before sleeping, so the pauses never add up to more than EXPORT_WAIT_SECONDS; time
      // spent in the calls is not counted.
      if (waited + step > EXPORT_WAIT_SECONDS) {
        return {std::nullopt, failed("KSeF nie przygotował paczki faktur w ciągu " + std::to_string(EXPORT_WAIT_SECONDS / 60) +
                                     " minut (eksport " + reference + "). Spróbuj ponownie później.")};
      }
      context_.clock.sleep_for(std::chrono::seconds(step));
      waited += step;
    }
  }

  // A 429 waited out (nothing: repeat the call), or how the tab stops.
  std::optional<TabSyncResult> after_failure(const ksef::KsefError& e) {
    if (e.http_status == 429) {
      // The limit is recorded first, so that `wait_limit` has this answer's limit to wait out.
      mark_rate_limit_of_answer(manager_, "export", context_.clock);
      if (hooks_.wait_limit("export")) return std::nullopt;
      return limited();
    }
    if (e.http_status == 401) return auth_expired();
    return failed(e.what());
  }

  TabSyncResult finished() const { return {true, tab_, "", false, std::nullopt, false, count_}; }
  TabSyncResult limited() const { return rate_limited_result(tab_, "export", context_.clock, count_); }
  TabSyncResult auth_expired() const { return auth_expired_result(tab_, count_); }
  TabSyncResult failed(const std::string& message) const {
    // KSeF's reason goes to both logs but not into the result, whose message stays the plain text.
    std::string reason = manager_.last_error_reason.empty() ? "" : " (" + manager_.last_error_reason + ")";
    hooks_.log(title() + message + reason);
    core::log_warning("Zakładka " + tab_ + " (" + subject_ + "): " + message + reason);
    return {false, tab_, message, false, std::nullopt, false, count_};
  }

  const std::string tab_, subject_;
  ksef::KsefInvoiceManager& manager_;
  const Stage1Context& context_;
  const DownloadHooks& hooks_;
  int& count_;
};

}  // namespace

// `tab` must be one that `subject_for_tab` gives a subject for. `count` goes on from the value
// passed in and is raised in place.
std::optional<TabSyncResult> export_invoices_for_tab(const std::string& tab, const std::string& start,
                                                     ksef::KsefInvoiceManager& manager, const Stage1Context& context,
                                                     const DownloadHooks& hooks, int& count) {
  return ExportRun(tab, *subject_for_tab(tab), manager, context, hooks, count).run(start);
}

}  // namespace invoice_sync
