// What the draft send job and the status refresh work with: the clock, the KSeF API base and
// the status polling's limits. The program uses the defaults; tests put a fake clock and the
// fake KSeF in their place.
#pragma once
#include <string>

#include "core/clock.h"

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

}  // namespace draft_send
