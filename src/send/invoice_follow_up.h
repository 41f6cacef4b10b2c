// Following an invoice once it was sent: the status poll, finding an invoice in its session by
// its hash (when KSeF's answer to the send never arrived), the UPO, closing the session. The
// send job and the status refresh share them.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "ksef/ksef_invoice_manager.h"
#include "send/draft_verdict.h"
#include "send/send_services.h"

namespace draft_send {

struct StatusPoll {
  nlohmann::json status = nlohmann::json::object();  // the last status read
  DraftVerdict verdict;                              // its mapping
  // Set when KSeF's rate limit asked for a longer wait than the poll had left: its message.
  std::string rate_limited;
};

// Reads the invoice status until KSeF has decided (accepted, a duplicate, rejected), at most
// max_status_checks reads status_check_interval apart. A 429 waits the time KSeF asked for
// (Retry-After, else the interval) and reads again; all waits together stay within
// max_status_checks x status_check_interval. Other KSeF errors are thrown.
StatusPoll poll_invoice_status(ksef::KsefInvoiceManager& manager, const SentInvoiceRefs& refs,
                               const DraftSendServices& services);

// The reference of the invoice sent in the session whose invoiceHash is `invoice_hash`; empty
// when the session lists none such.
std::string find_invoice_in_session(ksef::KsefInvoiceManager& manager, const std::string& session_reference,
                                    const std::string& invoice_hash);

// The UPO of an accepted invoice: by its reference, for a duplicate from the original's session
// by its KSeF number. Nothing when KSeF gives none (it can be fetched later).
std::optional<ksef::Upo> fetch_upo(ksef::KsefInvoiceManager& manager, const SentInvoiceRefs& refs,
                                   const DraftVerdict& verdict);

// Closes the online session; KSeF's refusal (a session closed already) is no failure here.
void close_session_quietly(ksef::KsefInvoiceManager& manager, const std::string& session_reference);

// True when KSeF's session status says it is closed or ended: it takes no more invoices.
bool session_takes_no_invoices(const nlohmann::json& session_status);

}  // namespace draft_send
