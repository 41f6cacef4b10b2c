// Stage 2 of synchronisation: the missing FA XML documents, for all tabs (JSON) or one tab
// (form and redirect).
#include "sync/missing_xml.h"
#include "sync/sync_settings.h"
#include "web/app.h"
#include "web/ksef_login.h"
#include "web/routes.h"
#include "web/routes_sync_common.h"

namespace web {
namespace {

using nlohmann::json;

// POST /pobierz_brakujace_xml
void pobierz_brakujace_xml(const httplib::Request&, httplib::Response& res) {
  // A missing token is answered here, before the services are set up.
  if (current_session().get(KSEF_ACCESS_TOKEN_KEY).empty()) {
    return send_json(res, {{"success", false}, {"error", LOGIN_FIRST}}, 401);
  }
  try {
    auto services = invoice_sync::sync_services();
    // Checked before the manager is built, so a blocked request ends without a download. The "xml"
    // limit is asked for by its own kind, apart from the "meta" one of stage 1.
    if (auto limit = active_rate_limit("xml", *services.clock)) {
      return send_json(res, {{"success", false}, {"rate_limited", true}, {"wait_seconds", limit->seconds_left},
                             {"error", limit->message}}, 429);
    }
    auto manager = session_manager(services);
    auto report = invoice_sync::download_missing_xml_all_tabs(manager, *services.store, *services.clock);
    // Answered without the counts, so a script must not expect "downloaded" or "remaining" in
    // every successful reply.
    if (report.nothing_missing) {
      return send_json(res, {{"success", true}, {"message", "Brak brakujących XML do pobrania."}});
    }
    // The login can expire partway through: the reply is a 401, yet it still carries what was
    // downloaded before that and what remains.
    if (report.auth_expired) {
      forget_ksef_login();
      // The script gets the same text in the JSON; the flash is for the next page that shows the
      // session's notices.
      current_session().flash(invoice_sync::AUTH_EXPIRED_MESSAGE, "warning");
      return send_json(res, {{"success", false},
                             {"error", invoice_sync::AUTH_EXPIRED_MESSAGE},
                             {"requires_reauth", true},
                             {"downloaded", report.downloaded},
                             {"remaining", report.remaining}},
                       401);
    }
    // Success here means that the run ended without an expired login or an exception. Documents
    // may still be missing, so the caller has to read "remaining" and "errors" too.
    send_json(res, {{"success", true},
                    {"downloaded", report.downloaded},
                    {"downloaded_by_tab", report.downloaded_by_tab},
                    {"remaining", report.remaining},
                    {"remaining_by_tab", report.remaining_by_tab},
                    {"errors", report.errors}});
  } catch (const std::exception& e) {
    send_json(res, {{"success", false}, {"error", e.what()}}, 500);
  }
}

// POST /dokoncz_xml?tab=N
void dokoncz_xml(const httplib::Request& req, httplib::Response& res) {
  Session& session = current_session();
  if (session.get(KSEF_ACCESS_TOKEN_KEY).empty()) {
    session.flash(LOGIN_FIRST, "warning");
    return redirect(res, "/");
  }
  std::string tab = query_tab(req);
  try {
    auto services = invoice_sync::sync_services();
    if (auto limit = active_rate_limit("xml", *services.clock)) {
      session.flash(limit->message, "warning");
      return redirect(res, dashboard_tab_url(tab));
    }
    auto manager = session_manager(services);
    auto report = invoice_sync::download_missing_xml_for_tab(tab, manager, *services.store, *services.clock);
    if (report.nothing_missing) {
      session.flash("Brak brakujących XML do pobrania.", "info");
    } else {
      // These checks are independent and their notices add up. With an expired login, 3 saved and
      // 2 remaining, the user sees the login warning and then the counts.
      if (report.auth_expired) {
        forget_ksef_login();
        session.flash(invoice_sync::AUTH_EXPIRED_MESSAGE, "warning");
      }
      if (!report.rate_limit_message.empty()) session.flash(report.rate_limit_message, "warning");
      for (const auto& message : report.oversized) session.flash(message, "warning");
      // The colour follows what is left: 5 saved with 0 remaining is a success, 5 saved with 2
      // remaining a warning.
      if (report.saved > 0) {
        session.flash("Pobrano XML: " + std::to_string(report.saved) + ". Pozostało brakujących: " +
                          std::to_string(report.remaining) + ".", report.remaining > 0 ? "warning" : "success");
      } else if (!report.auth_expired) {
        // Skipped after an expired login, whose own notice already explains the empty result. A
        // rate limit or oversized notice does not suppress it.
        session.flash("Nie pobrano żadnego XML. Spróbuj ponownie później.", "warning");
      }
    }
  } catch (const std::exception& e) {
    // An exception is only turned into a notice, and control goes on to the common redirect, so
    // the user returns to the same tab.
    session.flash(std::string("Błąd pobierania XML: ") + e.what(), "danger");
  }
  redirect(res, dashboard_tab_url(tab));
}

}  // namespace

void register_sync_xml_routes(httplib::Server& server) {
  server.Post("/pobierz_brakujace_xml", pobierz_brakujace_xml);
  server.Post("/dokoncz_xml", dokoncz_xml);
}

}  // namespace web
