// Stage 1 of synchronisation: inside one request, as a background job, the job's status, and
// the rate-limit state for the page.
#include "core/log.h"
#include "sync/metadata_sync.h"
#include "sync/rate_limit_state.h"
#include "sync/sync_job.h"
#include "sync/sync_jobs.h"
#include "web/app.h"
#include "web/form.h"
#include "web/ksef_login.h"
#include "web/routes.h"
#include "web/routes_sync_common.h"

namespace web {
namespace {

using nlohmann::json;

// GET or POST /pobierz_faktury: stage 1 for the query's tab, a 429 reported, not waited out.
void pobierz_faktury(const httplib::Request& req, httplib::Response& res) {
  Session& session = current_session();
  if (!has_ksef_login(session)) {
    session.flash(LOGIN_FIRST, "warning");
    return redirect(res, "/");
  }
  std::string tab = query_tab(req);
  try {
    auto services = invoice_sync::sync_services();
    if (auto limit = active_rate_limit("meta", *services.clock)) {
      session.flash(limit->message, "warning");
      return redirect(res, dashboard_tab_url(tab));
    }
    auto manager = session_manager(services);
    auto result = invoice_sync::_sync_invoices_for_tab(tab, manager, trim(form_value(req, "date_from")), nullptr,
                                                       {*services.store, *services.clock});
    std::string category = !result.ok ? "warning" : result.count > 0 ? "message" : "info";
    session.flash(result.message, category);
  } catch (const std::exception& e) {
    session.flash(std::string("Błąd pobierania lub zapisu faktur: ") + e.what(), "danger");
  }
  redirect(res, dashboard_tab_url(tab));
}

// The body's text value (a number counts as its text), else nothing.
std::optional<std::string> body_text(const json& body, const char* name) {
  if (!body.is_object() || !body.contains(name)) return std::nullopt;
  const json& v = body[name];
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  return std::nullopt;
}

// POST /synchronizuj_faktury: registers and starts the background job.
void synchronizuj_faktury(const httplib::Request& req, httplib::Response& res) {
  Session& session = current_session();
  if (!has_ksef_login(session)) {
    return send_json(res, {{"success", false}, {"message", LOGIN_FIRST}}, 401);
  }
  try {
    json body = json::parse(req.body, nullptr, false);
    std::string mode = body_text(body, "mode").value_or("current");
    if (mode != "all") mode = "current";
    std::string tab = body_text(body, "tab").value_or(query_tab(req));
    if (tab != "1" && tab != "2" && tab != "3" && tab != "4") tab = "1";
    auto services = invoice_sync::sync_services();
    auto already_running = [&](const std::string& job_id) {
      send_json(res, {{"success", false}, {"job_id", job_id},
                      {"message", "Synchronizacja już trwa dla tego NIP. Podłączam do aktywnego zadania."}}, 409);
    };
    if (auto limit = active_rate_limit("meta", *services.clock)) {
      // A job of this NIP waits the limit out itself: the page follows that one.
      if (auto running = invoice_sync::unfinished_sync_job(session.get(KSEF_NIP_KEY))) return already_running(*running);
      return send_json(res, {{"success", false}, {"rate_limited", true}, {"wait_seconds", limit->seconds_left},
                             {"message", limit->message}}, 429);
    }
    auto started = invoice_sync::start_sync_job(session.get(KSEF_ACCESS_TOKEN_KEY), session.get(KSEF_NIP_KEY), mode, tab, services,
                                                session_tokens(current_session_ptr(), services.api_url, *services.clock));
    if (!started.created) return already_running(started.job_id);
    send_json(res, {{"success", true}, {"job_id", started.job_id}, {"message", "Synchronizacja została uruchomiona."}});
  } catch (const std::exception& e) {
    send_json(res, {{"success", false}, {"message", std::string("Błąd synchronizacji: ") + e.what()}}, 500);
  }
}

// GET /synchronizuj_faktury_status/<job_id>: a copy of the record taken under the registry lock.
// `success` tells that the job was found; the job's own outcome is `job_success`.
void synchronizuj_faktury_status(const httplib::Request& req, httplib::Response& res) {
  auto job = invoice_sync::sync_job_snapshot(req.matches[1]);
  if (!job) {
    return send_json(res, {{"success", false}, {"message", "Nie znaleziono zadania synchronizacji."}}, 404);
  }
  (*job)["job_success"] = (*job)["success"];
  (*job)["success"] = true;
  send_json(res, *job);
}

// GET /api/ksef-rate-limit-status?kind=meta|xml
void rate_limit_status(const httplib::Request& req, httplib::Response& res) {
  std::string kind = invoice_sync::_normalize_rate_limit_kind(req.has_param("kind") ? req.get_param_value("kind") : "meta");
  core::Clock& clock = *invoice_sync::sync_services().clock;
  int left = invoice_sync::_get_rate_limit_seconds_left(kind, clock);
  send_json(res, {{"success", true}, {"kind", kind}, {"active", left > 0}, {"seconds_left", left},
                  {"message", invoice_sync::_get_rate_limit_message(kind, clock)}});
}

}  // namespace

void register_sync_routes(httplib::Server& server, const std::shared_ptr<AppContext>&) {
  server.Get("/pobierz_faktury", pobierz_faktury);
  server.Post("/pobierz_faktury", pobierz_faktury);
  server.Post("/synchronizuj_faktury", synchronizuj_faktury);
  server.Get(R"(/synchronizuj_faktury_status/([^/]+))", synchronizuj_faktury_status);
  server.Get("/api/ksef-rate-limit-status", rate_limit_status);
  register_sync_xml_routes(server);
  register_ksef_download_routes(server);
}

}  // namespace web
