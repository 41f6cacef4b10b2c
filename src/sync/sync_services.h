// What the synchronisation endpoints and jobs work with: the invoice store, the clock and the
// KSeF API base. The program uses the defaults; tests put a fake clock and store in their place.
#pragma once
#include <memory>
#include <string>

#include "core/clock.h"
#include "sync/invoice_store_port.h"

namespace invoice_sync {

struct SyncServices {
  std::shared_ptr<InvoiceStorePort> store;
  core::Clock* clock = nullptr;
  std::string api_url;
};

// The services in use: those set last, else the database store, the system clock and KSEF_API_URL.
SyncServices sync_services();
void set_sync_services(SyncServices services);

}  // namespace invoice_sync
