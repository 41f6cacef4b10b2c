/*
 * Gives the synchronisation routes their shared view of the browser session and of KSeF's rate
 * limits. A handler asks active_rate_limit first and builds a session_manager only when no limit
 * is returned.
 */
#include "web/routes_sync_common.h"

#include "sync/rate_limit_state.h"
#include "web/ksef_login.h"
#include "web/session.h"

namespace web {

// The tab comes from the request unchecked, so it is encoded: "1&x" becomes "1%26x" and can't add
// a parameter to the redirect.
std::string dashboard_tab_url(const std::string& tab) { return "/?tab=" + httplib::detail::encode_query_param(tab); }

std::string query_tab(const httplib::Request& req) { return req.has_param("tab") ? req.get_param_value("tab") : "1"; }

ksef::KsefInvoiceManager session_manager(const invoice_sync::SyncServices& services) {
  auto session = current_session_ptr();
  return ksef::KsefInvoiceManager(services.api_url, session_tokens(session, services.api_url, *services.clock),
                                  session->get(KSEF_NIP_KEY), *services.clock);
}

std::optional<ActiveRateLimit> active_rate_limit(const std::string& kind, core::Clock& clock) {
  int left = invoice_sync::_get_rate_limit_seconds_left(kind, clock);
  // Zero seconds left already counts as no limit.
  if (left <= 0) return std::nullopt;
  return ActiveRateLimit{left, invoice_sync::_get_rate_limit_message(kind, clock)};
}

void forget_ksef_login() { forget_ksef_login(current_session()); }

}  // namespace web
