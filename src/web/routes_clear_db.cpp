// Clearing the local database: every invoice, draft, template and contractor row, the stored
// KSeF data and seller data, and the KSeF login of the session. Products stay.
#include <exception>

#include "core/config_manager.h"
#include "web/app.h"
#include "web/ksef_login.h"
#include "web/csrf.h"
#include "db/schema.h"
#include "web/routes.h"

namespace web {
namespace {

void clear_database(const httplib::Request& req, httplib::Response& res) {
  Session& session = current_session();
  if (!_is_clear_db_csrf_valid(req)) {
    session.flash("Nieprawidłowy token bezpieczeństwa (CSRF). Odśwież stronę i spróbuj ponownie.", "danger");
    return redirect(res, "/");
  }
  try {
    db::clear_database_tables();
    core::config_manager().clear_ksef_credentials();
    core::config_manager().clear_seller_defaults();
    forget_ksef_login(session);
    session.flash("Wykonano pelne czyszczenie danych: baza lokalna oraz zapisane dane logowania KSeF zostaly usuniete.",
                  "success");
  } catch (const std::exception& e) {
    session.flash(std::string("Błąd czyszczenia bazy: ") + e.what(), "message");
  }
  redirect(res, "/");
}

}  // namespace

void register_clear_db_routes(httplib::Server& server, const std::shared_ptr<AppContext>&) {
  server.Post("/wyczysc_baze", clear_database);
}

}  // namespace web
