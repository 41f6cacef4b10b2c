// "Pobierz z KSeF" for one tab: metadata and XML together. A tab with a long history or more than
// a handful of new invoices is brought by KSeF's export, package by package, from its export
// checkpoint; a tab with a few new ones by the metadata query and the download by number, which
// also fetches what a package did not bring. A 429 is waited out in place by the job's hook and
// the call repeated; no call is made while KSeF's limit of its kind runs.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "ksef/ksef_invoice_manager.h"
#include "sync/ksef_datetime.h"
#include "sync/metadata_sync.h"

namespace invoice_sync {

// What a tab's download asks of the job that runs it.
struct DownloadHooks {
  // Waits out KSeF's limit of `kind` ("meta", "xml", "export") while it runs; false when the
  // tab has waited as often as it may and must stop.
  std::function<bool(const std::string& kind)> wait_limit;
  // What runs now, and how many invoices of how many are stored.
  std::function<void(const std::string& message, int done, int total)> progress;
  std::function<void(const std::string& line)> log;
};

// The export of the tab from `start` (its export checkpoint, or the first run's start) to now,
// window by window and package by package; `count` grows by the invoices stored. Nothing when
// KSeF refuses to export this subject for the logged-in context (code 21181).
std::optional<TabSyncResult> export_invoices_for_tab(const std::string& tab, const std::string& start,
                                                     ksef::KsefInvoiceManager& manager, const Stage1Context& context,
                                                     const DownloadHooks& hooks, int& count);

// Where a tab's first export starts: the form's date (YYYY-MM-DD), else KSEF_INITIAL_META_FROM,
// else 89 days back, and earlier still when the tab already holds metadata without its XML.
std::string first_export_start(const std::string& subject, const std::string& date_from_form, InvoiceStorePort& store,
                               TimePoint now);

// The whole of one tab. `count` in the result: invoices stored with their XML in this run.
TabSyncResult download_tab(const std::string& tab, const std::string& date_from_form, ksef::KsefInvoiceManager& manager,
                           const Stage1Context& context, const DownloadHooks& hooks);

}  // namespace invoice_sync
