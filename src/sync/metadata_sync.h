// Stage 1 of synchronisation for one tab: the metadata query over the run's date windows, page
// by page, saving every object and moving the subject's checkpoint so that an interrupted run
// resumes without losing invoices.
#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/clock.h"
#include "ksef/ksef_invoice_manager.h"
#include "sync/invoice_store_port.h"

namespace invoice_sync {

struct TabSyncResult {
  bool ok = false;
  std::string tab;
  std::string message;
  bool rate_limited = false;
  std::optional<int> wait_seconds;  // set when rate limited: seconds left of the limit
  bool auth_expired = false;
  int count = 0;  // objects saved in this run
};
// `wait_seconds` only when rate limited, `auth_expired` only when true.
nlohmann::json to_json(const TabSyncResult& result);

// A page of metadata objects (a JSON array): those that have a KSeF number, with their storage
// date (the window end without one), and the storage date of the last object that has one.
std::vector<MetaRow> rows_of(const nlohmann::json& invoices, const std::string& window_end);
std::optional<std::string> last_storage_date(const nlohmann::json& invoices);

// A tab's run stopped, after `count` objects, by the running rate limit of `kind` (its message
// and the seconds left), or by a KSeF login that expired.
TabSyncResult rate_limited_result(const std::string& tab, const std::string& kind, core::Clock& clock, int count);
TabSyncResult auth_expired_result(const std::string& tab, int count);

struct SyncProgress {
  std::string status;  // "downloading", "waiting", "auth_error", "error", "done"
  std::string tab;
  int downloaded = 0;
  std::string message;
  int wait_seconds = 0;
};
using ProgressCallback = std::function<void(const SyncProgress&)>;

struct Stage1Context {
  InvoiceStorePort& store;
  core::Clock& clock;
};

// Runs stage 1 for `tab` ("1".."4"). `date_from_form` (YYYY-MM-DD or empty) matters only for a
// subject without a checkpoint. A 429 is marked in the "meta" rate limit and reported, never
// waited out here. Network errors and unreadable answers propagate.
TabSyncResult _sync_invoices_for_tab(const std::string& tab, ksef::KsefInvoiceManager& manager,
                                     const std::string& date_from_form, const ProgressCallback& progress,
                                     const Stage1Context& context);

}  // namespace invoice_sync
