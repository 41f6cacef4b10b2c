// The shutdown request of the page's "Zamknij program" button: the session is emptied and the
// program ends shortly after the answer, with the database encrypted. A background job running
// refuses it (409) unless the request asks to wait for the jobs.
#include "core/stop_gate.h"
#include "db/connection.h"
#include "update/program_stop.h"
#include "web/app.h"
#include "web/csrf.h"
#include "web/program_stop_request.h"
#include "web/routes.h"

namespace web {
namespace {

using nlohmann::json;

json error(const std::string& message) { return {{"status", "error"}, {"message", message}}; }

// POST /shutdown
void shutdown(const AppContext& ctx, const httplib::Request& req, httplib::Response& res) {
  if (!_is_shutdown_csrf_valid(req)) return send_json(res, error("Nieprawidłowy token CSRF."), 403);
  auto admission = update::admit_stop(job_registries(), wait_for_jobs_requested(req), core::system_clock(),
                                      "zamknąć programu");
  if (!admission.admitted) {
    json body = error(admission.message);
    body["running_jobs"] = admission.running;
    return send_json(res, body, 409);
  }
  try {
    current_session().clear();
    // Nothing is pending in a connection of its own: opening one shows the file is in order.
    db::get_db_connection();
  } catch (const std::exception& e) {
    core::cancel_stop();
    return send_json(res, error(e.what()), 500);
  }
  ctx.process.close_database();
  update::schedule_shutdown(ctx.process);
  send_json(res, {{"status", "success"}, {"message", "Aplikacja zostanie zamknieta za chwile."}});
}

}  // namespace

void register_shutdown_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx) {
  server.Post("/shutdown", [ctx](const httplib::Request& req, httplib::Response& res) { shutdown(*ctx, req, res); });
}

}  // namespace web
