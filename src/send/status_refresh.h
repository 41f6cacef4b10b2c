// The refresh of a draft's KSeF state on the user's request: KSeF's invoice status read with
// the stored references and recorded, the UPO fetched once accepted. A draft whose references
// KSeF never confirmed (its answer to the send was lost, the program was killed) is looked up in
// its session first.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "send/send_services.h"

namespace draft_send {

struct RefreshResult {
  bool refused = false;    // nothing asked of KSeF: `message` tells why
  std::string message;     // the description written, or the refusal
  std::optional<nlohmann::json> ksef;  // the draft's KSeF state after the refresh
};

// Refreshes with the KSeF login of the requesting session. Failures of KSeF or the database are
// thrown, with the draft's state left as it was.
RefreshResult refresh_draft_ksef_status(std::int64_t draft_id, const KsefCredentials& login,
                                        const DraftSendServices& services);

}  // namespace draft_send
