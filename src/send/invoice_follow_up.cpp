/*
 * Follows a sent invoice through the KSeF manager. The poll reads the status and maps it with
 * _parse_draft_status_payload until there is a decision, the reads run out or a rate limit
 * outlasts the time left. Its verdict then tells fetch_upo which session holds the UPO. Fetching
 * the UPO and closing the session swallow KSeF errors, while the poll and the search by hash let
 * them through.
 */
#include "send/invoice_follow_up.h"

#include <algorithm>
#include <chrono>

#include "ksef/ksef_error.h"

namespace draft_send {
namespace {

constexpr int TOO_MANY_REQUESTS = 429;
constexpr long long SESSION_OPEN = 100;

}  // namespace

StatusPoll poll_invoice_status(ksef::KsefInvoiceManager& manager, const SentInvoiceRefs& refs,
                               const DraftSendServices& services) {
  core::Clock& clock = *services.clock;
  // The one-second floor keeps a zero or tiny setting from polling without a pause.
  const double interval = std::max(1.0, services.status_check_interval);
  // With 10 checks at 2 seconds the deadline lies 20 seconds ahead; only the rate-limit branch
  // tests it.
  const auto deadline = clock.steady_now() + std::chrono::milliseconds(static_cast<long long>(
                                                 services.max_status_checks * interval * 1000.0));
  StatusPoll poll;
  // Maps the empty object, so the verdict reads "processing" even if no status is ever read.
  poll.verdict = _parse_draft_status_payload(poll.status);
  for (int checks = 0; checks < services.max_status_checks;) {
    try {
      poll.status = manager.get_session_invoice_status(refs.session, refs.invoice);
      // Counted only after a successful read, so a 429 uses up no check; the deadline is what
      // bounds those retries.
      ++checks;
    } catch (const ksef::KsefError& e) {
      if (e.http_status != TOO_MANY_REQUESTS) throw;
      const double wait = e.retry_after > 0 ? e.retry_after : interval;
      // With a 20-second deadline and 15 seconds gone, a wait of 5 is still slept, while a wait of
      // 6 ends the poll with the last verdict read.
      if (clock.steady_now() + std::chrono::milliseconds(static_cast<long long>(wait * 1000.0)) > deadline) {
        poll.rate_limited = e.what();
        return poll;
      }
      clock.sleep_seconds(wait);
      continue;
    }
    poll.verdict = _parse_draft_status_payload(poll.status);
    // Returning on the last check here avoids a sleep that no read would follow.
    if (poll.verdict.status != "processing" || checks == services.max_status_checks) return poll;
    clock.sleep_seconds(interval);
  }
  return poll;
}

std::string find_invoice_in_session(ksef::KsefInvoiceManager& manager, const std::string& session_reference,
                                    const std::string& invoice_hash) {
  const nlohmann::json listed = manager.get_session_invoices(session_reference);
  for (const auto& invoice : listed.value("invoices", nlohmann::json::array())) {
    // The first entry with the same hash wins; an entry without a hash compares as an empty text.
    if (invoice.is_object() && invoice.value("invoiceHash", "") == invoice_hash)
      return invoice.value("referenceNumber", "");
  }
  return "";
}

std::optional<ksef::Upo> fetch_upo(ksef::KsefInvoiceManager& manager, const SentInvoiceRefs& refs,
                                   const DraftVerdict& verdict) {
  try {
    // A duplicate's UPO belongs to the earlier session, so this session's references would not
    // lead to it; without that session's reference the result is empty.
    if (!verdict.duplicate) return manager.get_invoice_upo_by_invoice_ref(refs.session, refs.invoice);
    if (!verdict.original_session_reference.empty())
      return manager.get_invoice_upo_by_ksef_number(verdict.original_session_reference, verdict.ksef_number);
  } catch (const ksef::KsefError&) {
  }
  return std::nullopt;
}

void close_session_quietly(ksef::KsefInvoiceManager& manager, const std::string& session_reference) {
  try {
    manager.close_online_session(session_reference);
  } catch (const ksef::KsefError&) {
  }
}

bool session_takes_no_invoices(const nlohmann::json& session_status) {
  const nlohmann::json status = session_status.is_object() ? session_status.value("status", nlohmann::json()) : nlohmann::json();
  const nlohmann::json code = status.is_object() ? status.value("code", nlohmann::json()) : nlohmann::json();
  // A missing or non-integer code gives false: only a definite code other than 100 counts as
  // closed.
  return code.is_number_integer() && code.get<long long>() != SESSION_OPEN;
}

}  // namespace draft_send
