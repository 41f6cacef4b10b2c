// Registration of every area's routes; each area lives in its own routes_*.cpp.
#pragma once
#include <memory>

#include <httplib.h>

namespace web {

// A forward declaration is enough, since the functions take only a reference to a shared_ptr;
// includers of this header do not pull in web/app.h.
struct AppContext;

// Calls each function declared below once. One added here has no effect until register_routes
// calls it too.
void register_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);

void register_dashboard_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);
void register_ksef_session_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);
void register_ksef_settings_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);
void register_toggle_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);
// Has the common signature but leaves the context unused: its handler works on the current
// session, the database and the configuration.
void register_clear_db_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);
void register_invoice_details_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);
void register_sync_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);
void register_reports_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);
void register_statements_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);
// The handlers that render the page hold their own copy of the shared_ptr, so the context lives at
// least as long as they do.
void register_contractor_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);
void register_product_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);
// Also ignores the context; its only handler answers in JSON and renders no template.
void register_company_lookup_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);
void register_seller_settings_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);
void register_update_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);
void register_shutdown_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);
void register_invoice_numbering_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);
void register_invoice_template_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);
void register_issue_invoice_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);
void register_draft_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);

}  // namespace web
