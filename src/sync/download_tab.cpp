#include "sync/download_tab.h"

#include "core/json_text.h"
#include "sync/ksef_datetime.h"
#include "sync/meta_windows.h"
#include "sync/missing_xml.h"
#include "sync/rate_limit_state.h"
#include "sync/sync_settings.h"

namespace invoice_sync {
namespace {

using nlohmann::json;

// A metadata window, with a minute to spare for the time the run itself takes.
constexpr auto ONE_WINDOW = std::chrono::hours(24 * META_WINDOW_DAYS) + std::chrono::minutes(1);

class TabDownload {
 public:
  TabDownload(const std::string& tab, ksef::KsefInvoiceManager& manager, const Stage1Context& context,
              const DownloadHooks& hooks)
      : tab_(tab), subject_(*subject_for_tab(tab)), manager_(manager), context_(context), hooks_(hooks) {}

  TabSyncResult run(const std::string& date_from_form) {
    date_from_form_ = date_from_form;
    const TimePoint now = context_.clock.now();
    auto checkpoint = context_.store.get_export_checkpoint(subject_);
    std::string start = checkpoint ? *checkpoint : first_export_start(subject_, date_from_form, context_.store, now);
    // A start up to 89 days back (the first run's default, a recent checkpoint) is one window that
    // the metadata query can look into; an older one is a history for the export.
    auto start_at = _parse_iso_datetime(start);
    bool by_export = !start_at || !start_at->has_offset || now - start_at->instant > ONE_WINDOW;
    if (!by_export && start_at->instant + std::chrono::seconds(1) < now) {
      auto few = probe({start, _format_ksef_datetime(now)});
      if (!few.result) return *few.stop;
      by_export = !*few.result;
    }
    if (by_export) {
      auto exported = export_invoices_for_tab(tab_, start, manager_, context_, hooks_, count_);
      if (!exported) {
        if (auto stop = metadata_instead()) return *stop;
      } else if (!exported->ok) {
        return *exported;
      }
    }
    return by_number();
  }

 private:
  std::string title() const { return std::string(tab_title(tab_)) + ": "; }

  struct Probe {
    std::optional<bool> result;  // true: the few new invoices are stored (metadata) and fetched by number
    std::optional<TabSyncResult> stop;
  };

  // One metadata query over the window: a handful of new invoices are kept at once (metadata
  // and the checkpoint); more of them go to the export.
  Probe probe(const MetaWindow& window) {
    hooks_.progress(title() + "sprawdzam nowe faktury w KSeF", 0, 0);
    std::optional<json> answer;
    while (true) {
      if (!hooks_.wait_limit("meta")) return {std::nullopt, limited("meta")};
      answer = manager_.get_invoices_metadata(window.from, window.to, META_PAGE_SIZE, 0, subject_);
      if (answer) break;
      int status = manager_.last_status_code.value_or(0);
      if (status == 401) return {std::nullopt, auth_expired()};
      if (status != 429) return {std::nullopt, failed("Błąd pobierania metadanych z KSeF. " + manager_.last_error_reason)};
      mark_rate_limit_of_answer(manager_, "meta", context_.clock);
    }
    const json empty = json::array();
    const json& invoices = answer->contains("invoices") && (*answer)["invoices"].is_array() ? (*answer)["invoices"] : empty;
    if (answer->value("hasMore", false) || answer->value("isTruncated", false) ||
        static_cast<int>(invoices.size()) > BY_NUMBER_AT_MOST) {
      return {false, std::nullopt};
    }
    auto part = context_.store.begin_part(subject_, tab_);
    for (MetaRow& row : rows_of(invoices, window.to))  // metadata only: never new XML
      part->add({std::move(row.ksef_number), std::move(row.permanent_storage_date), std::move(row.metadata), std::nullopt});
    // As a complete metadata window: KSeF's high-water mark, never past the window's end.
    const std::string hwm = core::string_member(*answer, "permanentStorageHwmDate");
    std::optional<std::string> checkpoint = hwm.empty() ? last_storage_date(invoices) : hwm;
    if (checkpoint) checkpoint = earlier_ksef_datetime(*checkpoint, window.to);
    part->commit(checkpoint);
    return {true, std::nullopt};
  }

  // KSeF does not export this subject: its metadata the paged way, its XML by number.
  std::optional<TabSyncResult> metadata_instead() {
    hooks_.progress(title() + "pobieram metadane faktur", 0, 0);
    while (true) {
      if (!hooks_.wait_limit("meta")) return limited("meta");
      TabSyncResult result = _sync_invoices_for_tab(tab_, manager_, date_from_form_, nullptr, context_);
      if (result.rate_limited) continue;  // its limit is marked; the next round waits it out
      if (!result.ok) return result;
      return std::nullopt;
    }
  }

  // The tab's invoices whose XML is still missing, one download each.
  TabSyncResult by_number() {
    std::vector<std::string> numbers = context_.store.get_missing_xml_ksef_numbers(subject_, MISSING_XML_BATCH);
    const int total = static_cast<int>(numbers.size());
    int done = 0;
    for (const auto& number : numbers) {
      hooks_.progress(title() + "pobieram XML pojedynczo", done, total);
      while (true) {
        if (!hooks_.wait_limit("xml")) return limited("xml");
        DownloadOutcome outcome = download_one(number, tab_, manager_, context_.store, context_.clock);
        if (outcome.kind == Download::RateLimited) continue;
        if (outcome.kind == Download::AuthExpired) return auth_expired();
        if (outcome.kind == Download::Saved) ++count_;
        else if (outcome.kind == Download::TooLarge) hooks_.log(title() + outcome.message);
        else hooks_.log(title() + "nie pobrano XML dla " + number + " " + manager_.last_error_reason);
        break;
      }
      ++done;
    }
    if (total > 0) hooks_.progress(title() + "pobieram XML pojedynczo", done, total);
    return {true, tab_, "", false, std::nullopt, false, count_};
  }

  TabSyncResult limited(const std::string& kind) const { return rate_limited_result(tab_, kind, context_.clock, count_); }
  TabSyncResult auth_expired() const { return auth_expired_result(tab_, count_); }
  TabSyncResult failed(const std::string& message) const {
    hooks_.log(title() + message);
    return {false, tab_, message, false, std::nullopt, false, count_};
  }

  const std::string tab_, subject_;
  ksef::KsefInvoiceManager& manager_;
  const Stage1Context& context_;
  const DownloadHooks& hooks_;
  std::string date_from_form_;
  int count_ = 0;
};

}  // namespace

std::string first_export_start(const std::string& subject, const std::string& date_from_form, InvoiceStorePort& store,
                               TimePoint now) {
  auto windows = _meta_windows(std::nullopt, date_from_form, initial_meta_from(), now);
  std::string start = windows.empty() ? _format_ksef_datetime(now) : windows.front().from;
  auto oldest = store.get_oldest_missing_xml_date(subject);
  auto oldest_at = oldest ? _parse_iso_datetime(*oldest) : std::nullopt;
  if (oldest_at && oldest_at->has_offset && compare_ksef_datetimes(*oldest, start) < 0) {
    start = _format_ksef_datetime(oldest_at->instant);
  }
  return start;
}

TabSyncResult download_tab(const std::string& tab, const std::string& date_from_form, ksef::KsefInvoiceManager& manager,
                           const Stage1Context& context, const DownloadHooks& hooks) {
  if (!subject_for_tab(tab)) return {false, tab, "Nieobsługiwana zakładka: " + tab, false, std::nullopt, false, 0};
  return TabDownload(tab, manager, context, hooks).run(date_from_form);
}

}  // namespace invoice_sync
