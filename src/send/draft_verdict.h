// KSeF's invoice status as the draft records it: the mapping of the status object to the
// draft's send state, and the KSeF state fields a send or a refresh writes from it.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "ksef/ksef_session_records.h"

namespace draft_send {

struct DraftVerdict {
  std::string status;                // "accepted", "rejected" or "processing"
  std::optional<long long> code;     // KSeF's status.code when it is a whole number
  std::string description;           // status.description (a rejection's details added), empty when absent
  std::string ksef_number;           // ksefNumber; a duplicate's originalKsefNumber
  // KSeF's duplicate verdict (440): the invoice was accepted before, under ksef_number, in this
  // session; its UPO is there.
  bool duplicate = false;
  std::string original_session_reference;
};

// Code 200: accepted; 440 with extensions.originalKsefNumber: accepted under that number (KSeF
// holds the same invoice already); a whole number of 400 or more: rejected; anything else,
// a code given as text included: processing.
DraftVerdict _parse_draft_status_payload(const nlohmann::json& invoice_status);

// The references of one sent invoice.
struct SentInvoiceRefs {
  std::string session;
  std::string invoice;
};

// The KSeF state to write for a verdict: the references, the mapped status, the code, the
// description (`fallback_description` when KSeF gave none), the check time; the KSeF number when
// there is one; for an accepted invoice also status "sent", ksef_sent_at (unless
// `keep_sent_at`: the time of an earlier acceptance stays) and the UPO when there is one.
nlohmann::json verdict_state(const DraftVerdict& verdict, const SentInvoiceRefs& refs, const std::string& now,
                             const std::string& fallback_description, const std::optional<ksef::Upo>& upo,
                             bool keep_sent_at = false);

// The description verdict_state writes.
std::string verdict_description(const DraftVerdict& verdict, const std::string& fallback_description);

}  // namespace draft_send
