// The KSeF login of the browser session: log in with the stored NIP and token, log out, and
// the login state for scripts.
#include <exception>

#include "core/config_manager.h"
#include "ksef/ksef_authenticator.h"
#include "ksef/ksef_settings.h"
#include "web/app.h"
#include "web/ksef_login.h"
#include "web/routes.h"

namespace web {
namespace {

void login(httplib::Response& res) {
  Session& session = current_session();
  auto creds = core::config_manager().get_ksef_credentials();
  // Without stored credentials nothing is exchanged with KSeF: the user is sent to the settings
  // form to enter them.
  if (!creds) {
    session.flash("Brak danych KSeF. Wprowadź dane w ustawieniach.", "warning");
    return redirect(res, "/ksef-settings");
  }
  try {
    // Runs on the request thread for the whole exchange (up to about two minutes).
    ksef::KsefAuthenticator auth(ksef::ksef_api_url(), creds->nip, creds->token);
    // The exchange and the reading of its result are arguments, so both finish before
    // store_ksef_login is entered. If either throws, control goes to the catch below and a login
    // already held by the session is not overwritten.
    store_ksef_login(session, creds->nip, ksef::login_from_redemption(auth.full_authentication()));
  } catch (const std::exception& e) {
    session.flash(std::string("Błąd logowania do KSeF: ") + e.what(), "danger");
    session.flash("Sprawdź poprawność danych KSeF w ustawieniach.", "warning");
    return redirect(res, "/ksef-settings");
  }
  session.flash("Logowanie do KSeF zakończone sukcesem!", "message");
  redirect(res, "/");
}

void logout(httplib::Response& res) {
  Session& session = current_session();
  // Empties the whole session, not just the KSeF login. It comes before the flash so that the
  // notice is put into the already emptied session.
  session.clear();
  session.flash("Wylogowano z KSeF", "info");
  redirect(res, "/");
}

void login_status(httplib::Response& res) {
  Session& session = current_session();
  // Both keys must be present. A session with a NIP but no access token answers logged_in false
  // and an empty ksef_nip, so a script never gets a NIP without a login.
  bool logged_in = session.has(KSEF_ACCESS_TOKEN_KEY) && session.has(KSEF_NIP_KEY);
  send_json(res, {{"success", true},
                  {"logged_in", logged_in},
                  {"ksef_nip", logged_in ? session.get(KSEF_NIP_KEY) : std::string()}});
}

}  // namespace

void register_ksef_session_routes(httplib::Server& server, const std::shared_ptr<AppContext>&) {
  // Opening /login by address only leads to the start page; the exchange with KSeF starts by POST
  // alone.
  server.Get("/login", [](const httplib::Request&, httplib::Response& res) { redirect(res, "/"); });
  server.Post("/login", [](const httplib::Request&, httplib::Response& res) { login(res); });
  server.Post("/logout", [](const httplib::Request&, httplib::Response& res) { logout(res); });
  server.Get("/api/ksef-login-status", [](const httplib::Request&, httplib::Response& res) { login_status(res); });
}

}  // namespace web
