/*
 * Brings a draft's stored KSeF state up to date on request. With an invoice reference on record it
 * asks KSeF for that invoice's status, turns the answer into a verdict and writes it back. Without
 * one, it first tries to recover the reference from the send session by the document's hash, or
 * refuses with a text that fits the state. Nothing is written to the draft before KSeF's answers
 * are in, so an exception on the way leaves the old state.
 */
#include "send/status_refresh.h"

#include "core/json_text.h"
#include "core/text.h"
#include "db/drafts.h"
#include "ksef/ksef_invoice_manager.h"
#include "send/draft_verdict.h"
#include "send/invoice_follow_up.h"
#include "send/send_jobs.h"
#include "send/send_texts.h"

namespace draft_send {
namespace {

using nlohmann::json;

// No job, or a record without the field, counts as not running.
bool job_running(std::int64_t draft_id) {
  const auto job = _find_draft_send_job_for_draft(draft_id);
  return job && !job->value("finished", true);
}

// The order decides the text: a send in progress comes first, then a failure whose description is
// known, and everything else is reported as missing references.
RefreshResult refusal(const std::string& status, const std::string& description) {
  if (status == "sending" || status == "processing") return {true, STILL_SENDING, std::nullopt};
  if (status == "error" && !description.empty()) return {true, PREVIOUS_SEND_FAILED + description, std::nullopt};
  return {true, NO_REFERENCES, std::nullopt};
}

// The invoice of a draft whose send was never confirmed, looked up in its session by the hash
// of the document stored as sent. The session is closed first, so that nothing more can enter
// it. Empty when the session does not list it.
std::string find_unconfirmed_invoice(ksef::KsefInvoiceManager& manager, std::int64_t draft_id,
                                     const std::string& session_reference) {
  const auto draft = db::get_draft_invoice_by_id(draft_id);
  // The hash is over the document's exact bytes: the stored text is taken as it is.
  const json stored = draft ? draft->value("ksef_sent_xml", json()) : json();
  const std::string sent_xml = stored.is_string() ? stored.get<std::string>() : "";
  close_session_quietly(manager, session_reference);
  // Without the stored document there is no hash to search for. The session has been closed by
  // this point all the same, so the caller can still judge by its status.
  if (sent_xml.empty()) return "";
  return find_invoice_in_session(manager, session_reference, ksef::KsefInvoiceManager::_sha256_base64(sent_xml));
}

}  // namespace

RefreshResult refresh_draft_ksef_status(std::int64_t draft_id, const KsefCredentials& login,
                                        const DraftSendServices& services) {
  const json state = db::get_draft_ksef_state(draft_id).value_or(json::object());
  const std::string status = db::draft_send_state(core::trim(core::string_member(state, "ksef_send_status")));
  SentInvoiceRefs refs{core::trim(core::string_member(state, "ksef_session_reference")), core::trim(core::string_member(state, "ksef_invoice_reference"))};
  ksef::KsefInvoiceManager manager = invoice_manager(services, login);

  if (refs.invoice.empty()) {
    // A job still running in this process may yet store the reference itself, and the lookup would
    // close the session it is sending in.
    const bool unconfirmed = db::may_be_held_by_ksef(status, refs.session) && !job_running(draft_id);
    if (!unconfirmed || refs.session.empty()) return refusal(status, core::trim(core::string_member(state, "ksef_last_description")));
    refs.invoice = find_unconfirmed_invoice(manager, draft_id, refs.session);
    if (refs.invoice.empty()) {
      // An invoice missing from the list proves nothing while the session can still take one. Only
      // when it cannot is the draft marked as an error; until then its state stays untouched and
      // the user is told to wait.
      if (!session_takes_no_invoices(manager.get_session_status(refs.session))) return {true, STILL_SENDING, std::nullopt};
      db::update_draft_ksef_state(draft_id, {{"ksef_send_status", "error"},
                                             {"ksef_last_description", NOT_IN_SESSION},
                                             {"ksef_last_check_at", now_text(services)}});
      return {false, NOT_IN_SESSION, db::get_draft_ksef_state(draft_id)};
    }
  }

  const DraftVerdict verdict =
      _parse_draft_status_payload(manager.get_session_invoice_status(refs.session, refs.invoice));
  std::optional<ksef::Upo> upo;
  // Fetched just when the draft has no UPO text yet, so repeated refreshes of an accepted invoice
  // do not download it again.
  if (verdict.status == "accepted" && core::trim(core::string_member(state, "ksef_upo_xml")).empty()) upo = fetch_upo(manager, refs, verdict);
  const bool accepted_before = !core::trim(core::string_member(state, "ksef_sent_at")).empty();
  const json written = verdict_state(verdict, refs, now_text(services), STATUS_REFRESHED, upo, accepted_before);
  db::update_draft_ksef_state(draft_id, written);
  return {false, written["ksef_last_description"].get<std::string>(), db::get_draft_ksef_state(draft_id)};
}

}  // namespace draft_send
