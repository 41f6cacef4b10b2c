// What the draft send job and the status refresh work with: the clock, the KSeF API base and
// the status polling's limits. The program uses the defaults; tests put a fake clock and the
// fake KSeF in their place.
#pragma once
#include <memory>
#include <string>

#include "core/clock.h"
#include "ksef/ksef_invoice_manager.h"

namespace draft_send {

struct DraftSendServices {
  core::Clock* clock = nullptr;
  std::string api_url;
  int max_status_checks = 90;         // reads of the invoice status
  double status_check_interval = 2;   // seconds between them (at least 1)
};

// The services in use: those set last, else the system clock and KSEF_API_URL.
DraftSendServices draft_send_services();
void set_draft_send_services(DraftSendServices services);

// The moment of the services' clock as the draft and the job records store it.
std::string now_text(const DraftSendServices& services);

// The KSeF login a send or a refresh works with: the access token, and, when given, the tokens
// that renew it (the browser session's login).
struct KsefCredentials {
  std::string access_token;
  std::string nip;
  std::shared_ptr<ksef::KsefTokens> tokens = nullptr;
};

// A KSeF client on the services' API base and clock for the login.
ksef::KsefInvoiceManager invoice_manager(const DraftSendServices& services, const KsefCredentials& login);

}  // namespace draft_send
