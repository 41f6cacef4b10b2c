/*
 * Hands out the clock, API base and polling limits from one mutex-guarded slot, and builds time
 * texts and KSeF clients from the copy a caller holds.
 */
#include "send/send_services.h"

#include <mutex>
#include <optional>

#include "ksef/ksef_settings.h"

namespace draft_send {
namespace {

struct ServicesSlot {
  std::mutex lock;
  std::optional<DraftSendServices> services;
};

ServicesSlot& slot() {
  // Never deleted, so the mutex stays usable by threads still running while static objects are
  // destroyed at exit.
  static auto* s = new ServicesSlot();
  return *s;
}

}  // namespace

DraftSendServices draft_send_services() {
  {
    std::lock_guard guard(slot().lock);
    // Copied under the lock: a later set_draft_send_services leaves copies already handed out
    // unchanged.
    if (slot().services) return *slot().services;
  }
  // The defaults are not stored in the slot, so ksef_api_url() is asked again on each call until
  // services are set.
  DraftSendServices services;
  services.clock = &core::system_clock();
  services.api_url = ksef::ksef_api_url();
  return services;
}

void set_draft_send_services(DraftSendServices services) {
  std::lock_guard guard(slot().lock);
  slot().services = std::move(services);
}

// Needs a non-null clock, which a default-constructed DraftSendServices lacks.
std::string now_text(const DraftSendServices& services) { return core::utc_time_text_micro(services.clock->now()); }

ksef::KsefInvoiceManager invoice_manager(const DraftSendServices& services, const KsefCredentials& login) {
  return ksef::KsefInvoiceManager(services.api_url, login.tokens, login.access_token, login.nip, *services.clock);
}

}  // namespace draft_send
