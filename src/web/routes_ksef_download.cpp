// "Pobierz z KSeF": the one background job that brings the metadata and XML of all four tabs;
// its progress is read at /synchronizuj_faktury_status/<job_id>.
#include <regex>

#include "sync/ksef_datetime.h"
#include "sync/ksef_download_job.h"
#include "web/app.h"
#include "web/form.h"
#include "web/ksef_login.h"
#include "web/routes.h"
#include "web/routes_sync_common.h"

namespace web {
namespace {

using nlohmann::json;

// A calendar date YYYY-MM-DD that exists.
bool is_date(const std::string& text) {
  static const std::regex shape(R"(\d{4}-\d{2}-\d{2})");
  return std::regex_match(text, shape) && invoice_sync::_parse_iso_datetime(text + "T00:00:00Z").has_value();
}

// POST /pobierz_z_ksef with an optional JSON body {"date_from": "YYYY-MM-DD"} (where tabs that
// were never downloaded start).
void pobierz_z_ksef(const httplib::Request& req, httplib::Response& res) {
  auto session = current_session_ptr();
  if (!session_ksef_login(*session) || session->get(KSEF_NIP_KEY).empty()) {
    return send_json(res, {{"success", false}, {"message", LOGIN_FIRST}}, 401);
  }
  json body = json::parse(req.body, nullptr, false);
  std::string date_from;
  if (body.is_object() && body.contains("date_from") && !body["date_from"].is_null()) {
    date_from = body["date_from"].is_string() ? trim(body["date_from"].get<std::string>()) : "?";
    if (!date_from.empty() && !is_date(date_from)) {
      return send_json(res, {{"success", false}, {"message", "Nieprawidłowa data początkowa (oczekiwano RRRR-MM-DD)."}}, 400);
    }
  }
  try {
    auto services = invoice_sync::sync_services();
    auto started = invoice_sync::start_download_job(session_tokens(session, services.api_url, *services.clock),
                                                    session->get(KSEF_NIP_KEY), date_from, services);
    if (!started.created) {
      return send_json(res, {{"success", false}, {"job_id", started.job_id},
                             {"message", "Synchronizacja już trwa dla tego NIP. Podłączam do aktywnego zadania."}}, 409);
    }
    send_json(res, {{"success", true}, {"job_id", started.job_id}, {"message", "Pobieranie z KSeF zostało uruchomione."}});
  } catch (const std::exception& e) {
    send_json(res, {{"success", false}, {"message", std::string("Błąd pobierania z KSeF: ") + e.what()}}, 500);
  }
}

}  // namespace

void register_ksef_download_routes(httplib::Server& server) { server.Post("/pobierz_z_ksef", pobierz_z_ksef); }

}  // namespace web
