#include "send/send_job.h"

#include <thread>

#include "db/drafts.h"
#include "ksef/ksef_error.h"
#include "ksef/ksef_invoice_manager.h"
#include "send/invoice_follow_up.h"
#include "send/send_jobs.h"
#include "send/send_texts.h"

namespace draft_send {
namespace {

using nlohmann::json;

void write_state(const DraftSendRequest& request, const DraftSendServices& services, json fields) {
  fields["ksef_last_check_at"] = now_text(services);
  db::update_draft_ksef_state(request.draft_id, fields);
}

void end_job(const DraftSendRequest& request, const DraftSendServices& services, const DraftSendJobUpdate& update) {
  _update_draft_send_job(request.job_id, update, now_text(services));
}

class JobRun {
 public:
  // `ksef_may_hold` is set once KSeF may hold the invoice (it took it, or its answer was lost).
  JobRun(const DraftSendRequest& request, const DraftSendServices& services, bool& ksef_may_hold)
      : request_(request),
        services_(services),
        manager_(invoice_manager(services, request.login)),
        ksef_may_hold_(ksef_may_hold) {}

  void run() {
    const ksef::EncryptionContext context = manager_.prepare_online_session_encryption();
    refs_.session = manager_.open_online_session(context).reference_number;
    write({{"ksef_session_reference", refs_.session}});
    send(context);
    if (refs_.invoice.empty()) return;  // recorded as unknown by send()
    // The invoice is KSeF's now: a session that does not close changes nothing about it.
    close_session_quietly(manager_, refs_.session);
    follow_up();
  }

 private:
  void send(const ksef::EncryptionContext& context) {
    try {
      refs_.invoice =
          manager_.send_invoice_in_online_session(refs_.session, request_.xml, context).invoice_reference_number;
    } catch (const ksef::KsefError& e) {
      if (e.http_status >= 400 && e.http_status < 500) {
        // KSeF refused the invoice: it holds nothing; its closing error, if any, takes over.
        manager_.close_online_session(refs_.session);
        throw;
      }
      // No answer, or a failure of KSeF itself (5xx): it may have taken the invoice all the
      // same. Once the session is closed nothing more can enter it, and its list tells.
      ksef_may_hold_ = true;
      close_session_quietly(manager_, refs_.session);
      refs_.invoice = find_invoice_in_session(manager_, refs_.session, ksef::KsefInvoiceManager::_sha256_base64(request_.xml));
      if (refs_.invoice.empty()) {
        const std::string message = NO_SEND_ANSWER + std::string(e.what()) + "). " + HELD_BY_KSEF;
        write({{"ksef_send_status", "processing"}, {"ksef_last_description", message}});
        finish_job({.status = "error", .finished = true, .success = false, .message = message});
        return;
      }
    }
    ksef_may_hold_ = true;
    write({{"ksef_invoice_reference", refs_.invoice}});
  }

  void follow_up() {
    const StatusPoll poll = poll_invoice_status(manager_, refs_, services_);
    const DraftVerdict& verdict = poll.verdict;
    std::optional<ksef::Upo> upo;
    if (verdict.status == "accepted") upo = fetch_upo(manager_, refs_, verdict);
    json state = verdict_state(verdict, refs_, now_text(services_), STATUS_UPDATED, upo);
    if (!poll.rate_limited.empty())
      state["ksef_last_description"] = RATE_LIMITED_POLL + poll.rate_limited + " " + HELD_BY_KSEF;
    db::update_draft_ksef_state(request_.draft_id, state);
    finish_job({.status = "done",
                .finished = true,
                .success = verdict.status == "accepted",
                .message = state["ksef_last_description"].get<std::string>(),
                .outcome = json{{"session_reference_number", refs_.session},
                                {"invoice_reference_number", refs_.invoice},
                                {"ksef_number", verdict.ksef_number.empty() ? json() : json(verdict.ksef_number)},
                                {"ksef_send_status", verdict.status},
                                {"ksef_last_code", verdict.code ? json(*verdict.code) : json()}}});
  }

  void write(const json& fields) { write_state(request_, services_, fields); }
  void finish_job(const DraftSendJobUpdate& update) { end_job(request_, services_, update); }

  const DraftSendRequest& request_;
  const DraftSendServices& services_;
  ksef::KsefInvoiceManager manager_;
  SentInvoiceRefs refs_;
  bool& ksef_may_hold_;
};

// A failure: while KSeF may hold the invoice the draft stays to be refreshed, else it is an
// error. The job record ends in any case, so that nothing waits for it in vain.
void end_with_error(const DraftSendRequest& request, const DraftSendServices& services, const std::string& text,
                    bool ksef_may_hold) {
  const std::string message = SEND_FAILED + text;
  try {
    if (ksef_may_hold) {
      write_state(request, services, {{"ksef_send_status", "processing"}, {"ksef_last_description", message + " " + HELD_BY_KSEF}});
    } else {
      write_state(request, services, {{"ksef_send_status", "error"}, {"ksef_last_description", message}});
    }
  } catch (const std::exception&) {
  }
  end_job(request, services, {.status = "error", .finished = true, .success = false, .message = message});
}

}  // namespace

void _run_draft_send_job(const DraftSendRequest& request, const DraftSendServices& services) {
  bool ksef_may_hold = false;
  try {
    JobRun(request, services, ksef_may_hold).run();
  } catch (const std::exception& e) {
    end_with_error(request, services, e.what(), ksef_may_hold);
  } catch (...) {
    end_with_error(request, services, "nieznany błąd", ksef_may_hold);
  }
}

void start_draft_send_job(const DraftSendRequest& request, const DraftSendServices& services) {
  std::thread([request, services] { _run_draft_send_job(request, services); }).detach();
}

}  // namespace draft_send
