/*
 * Holds an optional process-wide replacement for the services and returns a copy of it, or else
 * the defaults, looked up on each call, so a later replacement leaves copies already handed out
 * unchanged.
 */
#include "sync/sync_services.h"

#include <mutex>
#include <optional>

#include "ksef/ksef_settings.h"

namespace invoice_sync {
namespace {

struct ServicesSlot {
  std::mutex lock;
  std::optional<SyncServices> services;
};

ServicesSlot& slot() {
  static auto* s = new ServicesSlot();
  return *s;
}

}  // namespace

SyncServices sync_services() {
  {
    std::lock_guard guard(slot().lock);
    if (slot().services) return *slot().services;
  }
  return {database_invoice_store(), &core::system_clock(), ksef::ksef_api_url()};
}

void set_sync_services(SyncServices services) {
  std::lock_guard guard(slot().lock);
  slot().services = std::move(services);
}

}  // namespace invoice_sync
