/*
 * Brings the metadata of one tab's invoices from KSeF into the store, window by window and page by
 * page, reporting progress on the way. The entry function lays out the windows from the stored
 * checkpoint or a starting date and hands them in order to one run object, which keeps the count
 * and the last checkpoint reached. A page's rows are saved with their checkpoint before the next
 * query goes out, so a stopped run can go on from there.
 */
#include "sync/metadata_sync.h"

#include "core/json_text.h"
#include "core/log.h"
#include "sync/ksef_datetime.h"
#include "sync/meta_windows.h"
#include "sync/rate_limit_state.h"
#include "sync/sync_settings.h"

namespace invoice_sync {
namespace {

using nlohmann::json;

// A missing, null or non-boolean field counts as false.
bool bool_field(const json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

bool has_readable_storage_date(const json& invoices) {
  auto last = last_storage_date(invoices);
  auto at = last ? _parse_iso_datetime(*last) : std::nullopt;
  return at && at->has_offset;
}

// Where a truncated result set goes on: the last object's own date (the primary key absorbs
// the repeats), one second later only when that is the current start. Nothing ends the window.
std::optional<std::string> next_from_after_truncation(const json& invoices, const std::string& from,
                                                      const std::string& window_end) {
  auto last = last_storage_date(invoices);
  if (!last) return std::nullopt;
  auto last_at = _parse_iso_datetime(*last);
  if (!last_at || !last_at->has_offset) return std::nullopt;
  std::string next = *last;
  auto from_at = _parse_iso_datetime(from);
  // Asking again from the same start would bring the same set. With `from` 10:00:00 and a last
  // date of 10:00:00.400 the next start is that date; if the last date is .400 once more, it
  // becomes 10:00:01.
  if (from_at && from_at->instant >= last_at->instant) {
    next = _format_ksef_datetime(std::chrono::floor<std::chrono::seconds>(from_at->instant) + std::chrono::seconds(1));
  }
  if (compare_ksef_datetimes(next, window_end) >= 0) return std::nullopt;
  return next;
}

// One tab's state over all its windows: `window` is called for them in time order, `finish` after
// the last, but not once `window` has given a result.
class TabRun {
 public:
  TabRun(const std::string& tab, const std::string& subject, ksef::KsefInvoiceManager& manager,
         const ProgressCallback& progress, const Stage1Context& context)
      : tab_(tab), subject_(subject), manager_(manager), progress_(progress), context_(context) {}

  // Pages through one window; a result when the run must stop.
  std::optional<TabSyncResult> window(const MetaWindow& w) {
    std::string from = w.from;
    int page = 0;
    while (true) {
      report("downloading", "Pobrano nowych metadanych: " + std::to_string(count_));
      auto answer = manager_.get_invoices_metadata(from, w.to, META_PAGE_SIZE, page, subject_);
      if (!answer) return failed_query();
      const json empty = json::array();
      const json& invoices = answer->contains("invoices") && (*answer)["invoices"].is_array() ? (*answer)["invoices"] : empty;
      bool has_more = bool_field(*answer, "hasMore");
      bool truncated = bool_field(*answer, "isTruncated");
      std::string hwm = core::string_member(*answer, "permanentStorageHwmDate");

      std::optional<std::string> next_from;
      // Truncation wins over hasMore: the set is not paged further but asked for anew from a later
      // start.
      bool next_page = has_more && !truncated;
      if (truncated) next_from = next_from_after_truncation(invoices, from, w.to);
      bool window_done = !next_page && !next_from;
      // A truncated set whose last date can't be read ends the window, but not as complete.
      bool complete = window_done && !(truncated && !has_readable_storage_date(invoices));

      std::vector<MetaRow> rows = rows_of(invoices, w.to);
      std::optional<std::string> checkpoint = page_checkpoint(rows, hwm, w.to, complete);
      // Rows and checkpoint go in one call, so the store is not given a checkpoint ahead of its
      // rows.
      context_.store.save_meta_page(subject_, rows, checkpoint);
      if (checkpoint) reached_ = checkpoint;
      count_ += static_cast<int>(rows.size());
      if (!invoices.empty()) report("downloading", "Pobrano nowych metadanych: " + std::to_string(count_));

      if (window_done) return std::nullopt;
      if (next_page) {
        ++page;
      } else {
        // Reached only with the window not done and no next page, so `next_from` holds a value.
        // Pages restart at 0 because this is a new query.
        from = *next_from;
        page = 0;
      }
    }
  }

  TabSyncResult finish() {
    rewrite_checkpoint();
    TabSyncResult result{true, tab_, "", false, std::nullopt, false, count_};
    if (count_ == 0) {
      report("done", "Brak nowych faktur.");
      result.message = "Brak nowych faktur do pobrania.";
    } else {
      report("done", "Zakończono, pobrano " + std::to_string(count_) + ".");
      result.message = "Pobrano i zsynchronizowano " + std::to_string(count_) + " faktur.";
    }
    return result;
  }

 private:
  // KSeF's high-water mark is the point up to which the answers are complete, close to now: it
  // becomes the checkpoint only once the window is done (never past the window's end). Until
  // then the checkpoint is the date of the last object stored, so an interrupted run asks again
  // for the rest of the window.
  std::optional<std::string> page_checkpoint(const std::vector<MetaRow>& rows, const std::string& hwm,
                                             const std::string& window_end, bool complete) const {
    // With a window end of 12:00 and a mark of 11:58, a complete window gives 11:58. If more is to
    // come and the last row is dated 11:30, the result is 11:30; without rows it is nothing.
    if (complete && !hwm.empty()) return earlier_ksef_datetime(hwm, window_end);
    if (rows.empty()) return std::nullopt;
    std::string last = earlier_ksef_datetime(rows.back().permanent_storage_date, window_end);
    return hwm.empty() ? last : earlier_ksef_datetime(last, hwm);
  }

  // Chooses the result by the HTTP status of the manager's last call, so no other call may come
  // between. No status counts as 0 and ends in the general failure.
  TabSyncResult failed_query() {
    TabSyncResult result{false, tab_, "", false, std::nullopt, false, count_};
    int status = manager_.last_status_code.value_or(0);
    if (status == 429) {
      mark_rate_limit_of_answer(manager_, "meta", context_.clock);
      int left = _get_rate_limit_seconds_left("meta", context_.clock);
      result.message = !manager_.last_rate_limit_message.empty()
                           ? manager_.last_rate_limit_message
                           : "429: limit zapytań KSeF aktywny. Spróbuj za " + std::to_string(left) + "s.";
      report("waiting", result.message, left);
      result.rate_limited = true;
      result.wait_seconds = left;
      rewrite_checkpoint();
    } else if (status == 401) {
      result.message = AUTH_EXPIRED_MESSAGE;
      report("auth_error", result.message);
      result.auth_expired = true;
      rewrite_checkpoint();
    } else {
      result.message = "Błąd pobierania metadanych z KSeF.";
      // KSeF's own reason (a missing permission, a 400 with its code) goes to the job's log and
      // the console, so that "Sprawdź logi." leads somewhere.
      std::string reason = result.message + " " + manager_.last_error_reason;
      report("error", reason);
      core::log_warning("Zakładka " + tab_ + " (" + subject_ + "): " + reason);
    }
    return result;
  }

  // Writes again the last checkpoint given to `save_meta_page`; when no page gave one, nothing is
  // written.
  void rewrite_checkpoint() {
    if (reached_) context_.store.save_faktura_meta_hwm(subject_, *reached_);
  }

  void report(const std::string& status, const std::string& message, int wait_seconds = 0) {
    if (progress_) progress_({status, tab_, count_, message, wait_seconds});
  }

  const std::string tab_;
  const std::string subject_;
  ksef::KsefInvoiceManager& manager_;
  const ProgressCallback& progress_;
  const Stage1Context& context_;
  int count_ = 0;
  std::optional<std::string> reached_;
};

}  // namespace

// Entries that are not objects or have no ksefNumber are dropped. One without a storage date gets
// `window_end`, as the page checkpoint is taken from the last row's date.
std::vector<MetaRow> rows_of(const json& invoices, const std::string& window_end) {
  std::vector<MetaRow> rows;
  for (const auto& object : invoices) {
    if (!object.is_object()) continue;
    std::string number = core::string_member(object, "ksefNumber");
    if (number.empty()) continue;
    std::string stored = core::string_member(object, "permanentStorageDate");
    rows.push_back({number, stored.empty() ? window_end : stored, object});
  }
  return rows;
}

// Looks at KSeF's objects and not at the rows, so a date filled in by `rows_of` is not taken for
// KSeF's own. Goes from the back past undated entries: 10:00, 10:05 and none give 10:05.
std::optional<std::string> last_storage_date(const json& invoices) {
  for (auto it = invoices.rbegin(); it != invoices.rend(); ++it) {
    if (!it->is_object()) continue;
    std::string date = core::string_member(*it, "permanentStorageDate");
    if (!date.empty()) return date;
  }
  return std::nullopt;
}

// wait_seconds and auth_expired are written only when they apply, so a missing auth_expired means
// false.
json to_json(const TabSyncResult& r) {
  json out = {{"ok", r.ok}, {"tab", r.tab}, {"message", r.message}, {"rate_limited", r.rate_limited}, {"count", r.count}};
  if (r.rate_limited) out["wait_seconds"] = r.wait_seconds.value_or(0);
  if (r.auth_expired) out["auth_expired"] = true;
  return out;
}

TabSyncResult rate_limited_result(const std::string& tab, const std::string& kind, core::Clock& clock, int count) {
  return {false, tab, _get_rate_limit_message(kind, clock), true, _get_rate_limit_seconds_left(kind, clock), false, count};
}

TabSyncResult auth_expired_result(const std::string& tab, int count) {
  return {false, tab, AUTH_EXPIRED_MESSAGE, false, std::nullopt, true, count};
}

TabSyncResult _sync_invoices_for_tab(const std::string& tab, ksef::KsefInvoiceManager& manager,
                                     const std::string& date_from_form, const ProgressCallback& progress,
                                     const Stage1Context& context) {
  auto subject = subject_for_tab(tab);
  if (!subject) return {false, tab, "Nieobsługiwana zakładka: " + tab, false, std::nullopt, false, 0};
  // Read once, so that all windows are laid out towards the same end.
  auto now = context.clock.now();
  auto checkpoint = context.store.get_last_hwm_date(*subject);
  // `initial_meta_from` is asked only without a checkpoint; a start from it that names no offset
  // throws std::invalid_argument out of this function. A checkpoint not before now gives no
  // windows, and the run finishes with a count of 0.
  auto windows = _meta_windows(checkpoint, date_from_form, checkpoint ? std::nullopt : initial_meta_from(), now);
  TabRun run(tab, *subject, manager, progress, context);
  for (const auto& w : windows) {
    // The first window that stops ends the tab: a later one would move the checkpoint past what
    // this one still lacks.
    if (auto stopped = run.window(w)) return *stopped;
  }
  return run.finish();
}

}  // namespace invoice_sync
