// Helpers shared by the synchronisation routes.
#pragma once
#include <optional>
#include <string>

#include <httplib.h>

#include "ksef/ksef_invoice_manager.h"
#include "sync/sync_services.h"

namespace web {

inline constexpr const char* LOGIN_FIRST = "Najpierw zaloguj się do KSeF!";

// "/?tab=<tab>" with the tab encoded.
std::string dashboard_tab_url(const std::string& tab);

// The query's tab, "1" when absent.
std::string query_tab(const httplib::Request& req);

// A manager for the session's login and NIP on the services' API base and clock; its token
// renewals go back into the session.
ksef::KsefInvoiceManager session_manager(const invoice_sync::SyncServices& services);

// KSeF's limit of `kind` ("meta" or "xml") while it is active: the seconds left and the message
// with them. A request that would call KSeF answers with it instead, so that no call prolongs the block.
struct ActiveRateLimit {
  int seconds_left = 0;
  std::string message;
};
std::optional<ActiveRateLimit> active_rate_limit(const std::string& kind, core::Clock& clock);

// Forgets the session's KSeF login (KSeF refused its token), so that the page offers the login again.
void forget_ksef_login();

// Stage 2 routes and "Pobierz z KSeF", registered by register_sync_routes.
void register_sync_xml_routes(httplib::Server& server);
void register_ksef_download_routes(httplib::Server& server);

}  // namespace web
