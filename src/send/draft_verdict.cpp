/*
 * Turns KSeF's invoice status into a verdict, and a verdict into the JSON fields stored with the
 * draft. Parsing starts from "processing" and changes that only on an integer code it recognises,
 * so an incomplete answer never counts as a decision. verdict_state then adds the acceptance
 * fields only for "accepted".
 */
#include "send/draft_verdict.h"

#include "core/json_text.h"
#include "core/text.h"

namespace draft_send {
namespace {

using nlohmann::json;

constexpr long long ACCEPTED = 200;
constexpr long long DUPLICATE = 440;

}  // namespace

DraftVerdict _parse_draft_status_payload(const json& invoice_status) {
  DraftVerdict verdict;
  verdict.status = "processing";
  verdict.ksef_number = core::trim(core::string_member(invoice_status, "ksefNumber"));
  const json status = invoice_status.is_object() ? invoice_status.value("status", json()) : json();
  if (!status.is_object()) return verdict;
  verdict.description = core::string_member(status, "description");
  const json code = status.value("code", json());
  // The description is already set here, so a status without a usable code still passes on its
  // text.
  if (!code.is_number_integer()) return verdict;
  verdict.code = code.get<long long>();
  const json extensions = status.value("extensions", json());
  const std::string original = core::trim(core::string_member(extensions, "originalKsefNumber"));
  if (*verdict.code == ACCEPTED) {
    verdict.status = "accepted";
  } else if (*verdict.code == DUPLICATE && !original.empty()) {
    verdict.status = "accepted";
    verdict.duplicate = true;
    verdict.ksef_number = original;
    verdict.original_session_reference = core::trim(core::string_member(extensions, "originalSessionReferenceNumber"));
  } else if (*verdict.code >= 400) {
    verdict.status = "rejected";
    // What the user must correct before sending again is in the details.
    std::string details;
    // Entries that are not strings or are blank are skipped: description "X" with details "A", "
    // ", "B" becomes "X – A; B".
    for (const auto& detail : status.value("details", json::array()))
      if (detail.is_string() && !core::trim(detail.get<std::string>()).empty())
        details += (details.empty() ? "" : "; ") + detail.get<std::string>();
    if (!details.empty()) verdict.description += (verdict.description.empty() ? "" : " – ") + details;
  }
  return verdict;
}

// Trimming only decides whether the text is blank; a description that is not blank is returned
// with its own spacing.
std::string verdict_description(const DraftVerdict& verdict, const std::string& fallback_description) {
  return core::trim(verdict.description).empty() ? fallback_description : verdict.description;
}

json verdict_state(const DraftVerdict& verdict, const SentInvoiceRefs& refs, const std::string& now,
                   const std::string& fallback_description, const std::optional<ksef::Upo>& upo, bool keep_sent_at) {
  json state = {{"ksef_session_reference", refs.session},
                {"ksef_invoice_reference", refs.invoice},
                {"ksef_send_status", verdict.status},
                {"ksef_last_code", verdict.code ? json(*verdict.code) : json()},
                {"ksef_last_description", verdict_description(verdict, fallback_description)},
                {"ksef_last_check_at", now}};
  // Without a number the key is left out, not written as an empty text.
  if (!verdict.ksef_number.empty()) state["ksef_number"] = verdict.ksef_number;
  if (verdict.status == "accepted") {
    state["status"] = "sent";
    if (!keep_sent_at) state["ksef_sent_at"] = now;
    if (upo && !upo->xml.empty()) {
      state["ksef_upo_xml"] = upo->xml;
      state["ksef_upo_hash"] = upo->sha256;
      state["ksef_upo_fetched_at"] = now;
    }
  }
  return state;
}

}  // namespace draft_send
