// Sending a draft to KSeF: starting the send job, the draft's KSeF state and job, refreshing
// the state from KSeF, and the UPO. A draft KSeF accepted, or may hold already, is never sent
// again.
#include "core/json_text.h"
#include "core/nip.h"
#include "core/text.h"
#include "db/drafts.h"
#include "fa3/fa3_from_draft.h"
#include "fa3/fa3_schema.h"
#include "send/send_job.h"
#include "send/send_jobs.h"
#include "send/send_texts.h"
#include "send/status_refresh.h"
#include "web/app.h"
#include "web/csrf.h"
#include "web/draft_documents.h"
#include "web/ksef_login.h"
#include "web/page_forms.h"
#include "web/routes.h"
#include "web/routes_drafts.h"

namespace web {
namespace {

using nlohmann::json;

constexpr const char* LOGIN_FIRST = "Najpierw zaloguj się do KSeF.";
constexpr const char* NO_DRAFT = "Faktura robocza nie istnieje.";
constexpr const char* ALREADY_ACCEPTED = "Ta faktura została już przyjęta w KSeF.";
constexpr const char* ALREADY_SENDING = "Wysyłka tej faktury już trwa.";

std::string send_status_of(const json& record) { return db::draft_send_state(core::string_member(record, "ksef_send_status")); }

// The session's KSeF login as of now: a renewal goes back into the session, a later logout or
// login does not change what a running job uses.
draft_send::KsefCredentials session_login(const draft_send::DraftSendServices& services) {
  auto session = current_session_ptr();
  return {session->get(KSEF_ACCESS_TOKEN_KEY), session->get(KSEF_NIP_KEY),
          session_tokens(session, services.api_url, *services.clock)};
}

// The CSRF and login checks of the changing endpoints; false when it has answered.
bool admitted(const httplib::Request& req, httplib::Response& res) {
  if (!_is_drafts_csrf_valid(req)) {
    send_json(res, error_answer(CSRF_REFUSED), 403);
    return false;
  }
  if (!has_ksef_login(current_session())) {
    send_json(res, error_answer(LOGIN_FIRST), 401);
    return false;
  }
  return true;
}

// Why the draft may not be sent now; nothing when it may.
std::optional<std::pair<int, json>> send_refusal(std::int64_t id, const json& draft) {
  const std::string status = send_status_of(draft);
  if (status == "accepted") return std::pair{409, error_answer(ALREADY_ACCEPTED)};
  if (const auto job = draft_send::_find_draft_send_job_for_draft(id); job && !job->value("finished", true)) {
    json answer = error_answer(ALREADY_SENDING);
    answer["job_id"] = (*job)["job_id"];
    return std::pair{409, answer};
  }
  if (db::may_be_held_by_ksef(status, core::string_member(draft, "ksef_session_reference")))
    return std::pair{409, error_answer(draft_send::HELD_BY_KSEF)};
  // KSeF refuses an invoice whose seller is not the session's subject, after the session was
  // opened: the draft is refused before anything is sent.
  const std::string seller = core::nip_digits(core::string_member(draft, "nip_seller"));
  const std::string session_nip = core::nip_digits(current_session().get(KSEF_NIP_KEY));
  if (seller != session_nip) {
    return std::pair{400, error_answer("NIP sprzedawcy na fakturze (" + (seller.empty() ? "brak" : seller) +
                                       ") nie jest NIP-em sesji KSeF (" + session_nip +
                                       "). Zaloguj się do KSeF jako sprzedawca albo popraw NIP sprzedawcy.")};
  }
  return std::nullopt;
}

void api_send_draft_to_ksef(const AppContext& ctx, std::int64_t id, const httplib::Request& req, httplib::Response& res) {
  if (!admitted(req, res)) return;
  const auto draft = db::get_draft_invoice_by_id(id);
  if (!draft) return send_json(res, error_answer(NO_DRAFT), 404);
  if (auto refusal = send_refusal(id, *draft)) return send_json(res, refusal->second, refusal->first);
  try {
    const fa3::DraftDocument doc = fa3::generate_fa3_from_draft_id(id);
    if (!doc.document) return send_json(res, error_answer(doc.error), 400);
    const std::string& xml = *doc.document;
    if (core::trim(xml).empty()) return send_json(res, error_answer("Wygenerowany XML jest pusty."), 400);
    const fa3::SchemaCheckResult check = fa3::validate_fa3_xml(xml, fa3::_locate_xsd_path(ctx.options.program_root));
    if (!check.valid) return send_json(res, error_answer("XML niezgodny ze schematem FA(3): " + check.error), 400);

    const draft_send::DraftSendServices services = draft_send::draft_send_services();
    const std::string now = draft_send::now_text(services);
    const auto job = draft_send::register_draft_send_job(id, now);
    if (!job.created) {
      json answer = error_answer(ALREADY_SENDING);
      answer["job_id"] = job.job_id;
      return send_json(res, answer, 409);
    }
    // The document is kept with the draft as the one sent, before KSeF is asked anything.
    bool claimed = false;
    try {
      claimed = db::claim_draft_for_ksef_send(id, {{"ksef_send_status", "sending"},
                                                   {"ksef_last_description", draft_send::SEND_STARTING},
                                                   {"ksef_last_check_at", now},
                                                   {"ksef_sent_xml", xml}});
    } catch (const std::exception&) {
      draft_send::_discard_draft_send_job(job.job_id);  // it never started: nothing may wait for it
      throw;
    }
    if (!claimed) {
      // Another send took the draft meanwhile (it finished between the checks above and now).
      draft_send::_discard_draft_send_job(job.job_id);
      const auto now_draft = db::get_draft_invoice_by_id(id);
      if (!now_draft) return send_json(res, error_answer(NO_DRAFT), 404);
      const bool accepted = send_status_of(*now_draft) == "accepted";
      return send_json(res, error_answer(accepted ? ALREADY_ACCEPTED : draft_send::HELD_BY_KSEF), 409);
    }
    try {
      draft_send::start_draft_send_job({job.job_id, id, xml, session_login(services)}, services);
    } catch (const std::exception& e) {
      const std::string message = draft_send::SEND_FAILED + std::string(e.what());
      db::update_draft_ksef_state(id, {{"ksef_send_status", "error"}, {"ksef_last_description", message}});
      draft_send::_update_draft_send_job(job.job_id, {.status = "error", .finished = true, .success = false, .message = message},
                                         draft_send::now_text(services));
      throw;
    }
    send_json(res, {{"status", "success"}, {"message", "Wysyłka do KSeF została uruchomiona."}, {"job_id", job.job_id}});
  } catch (const std::exception& e) {
    send_json(res, error_answer("Nie udało się uruchomić wysyłki: " + std::string(e.what())), 500);
  }
}

void api_get_draft_ksef_status(std::int64_t id, httplib::Response& res) {
  const auto state = db::get_draft_ksef_state(id);
  if (!state) return send_json(res, error_answer(NO_DRAFT), 404);
  const auto job = draft_send::_find_draft_send_job_for_draft(id);
  send_json(res, {{"status", "success"}, {"ksef", *state}, {"job", job ? *job : json()}});
}

void api_refresh_draft_ksef_status(std::int64_t id, const httplib::Request& req, httplib::Response& res) {
  if (!admitted(req, res)) return;
  try {
    const draft_send::DraftSendServices services = draft_send::draft_send_services();
    const draft_send::RefreshResult result = draft_send::refresh_draft_ksef_status(id, session_login(services), services);
    if (result.refused) return send_json(res, error_answer(result.message), 400);
    send_json(res, {{"status", "success"}, {"message", result.message}, {"ksef", result.ksef ? *result.ksef : json()}});
  } catch (const std::exception& e) {
    send_json(res, error_answer("Błąd odświeżenia statusu: " + std::string(e.what())), 500);
  }
}

void api_get_draft_ksef_upo(std::int64_t id, httplib::Response& res) {
  const auto draft = db::get_draft_invoice_by_id(id);
  if (!draft) return send_json(res, error_answer(NO_DRAFT), 404);
  const std::string upo = core::string_member(*draft, "ksef_upo_xml");
  if (core::trim(upo).empty()) return send_json(res, error_answer("UPO nie jest jeszcze dostępne dla tej faktury."), 404);
  res.set_header("Content-Disposition",
                 attachment_disposition(draft_file_name("UPO_", core::string_member(*draft, "invoice_number"), id)));
  // The hash as KSeF reported it: Base64, which no header can be broken with; anything else is left out.
  const std::string hash = core::trim(core::string_member(*draft, "ksef_upo_hash"));
  const bool plain = hash.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=-_") == std::string::npos;
  res.set_header("x-ksef-upo-hash", plain ? hash : "");
  res.set_content(upo, "application/xml; charset=utf-8");
}

}  // namespace

void register_draft_send_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx) {
  const std::string draft = DRAFT_ROUTE;
  server.Post(draft + "/send-ksef", [ctx](const httplib::Request& req, httplib::Response& res) {
    with_draft_id(req, res, [&](std::int64_t id) { api_send_draft_to_ksef(*ctx, id, req, res); });
  });
  server.Get(draft + "/ksef-status", [](const httplib::Request& req, httplib::Response& res) {
    with_draft_id(req, res, [&](std::int64_t id) { api_get_draft_ksef_status(id, res); });
  });
  server.Post(draft + "/ksef-refresh-status", [](const httplib::Request& req, httplib::Response& res) {
    with_draft_id(req, res, [&](std::int64_t id) { api_refresh_draft_ksef_status(id, req, res); });
  });
  server.Get(draft + "/ksef-upo", [](const httplib::Request& req, httplib::Response& res) {
    with_draft_id(req, res, [&](std::int64_t id) { api_get_draft_ksef_upo(id, res); });
  });
}

}  // namespace web
