/*
 * Hands the one server and the same shared context to each area's register function in turn.
 * httplib tries handlers in the order they were registered, so order matters where two patterns of
 * one method match the same path. A new area needs its call here.
 */
#include "web/routes.h"

namespace web {

void register_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx) {
  register_dashboard_routes(server, ctx);
  register_ksef_session_routes(server, ctx);
  register_ksef_settings_routes(server, ctx);
  register_toggle_routes(server, ctx);
  register_clear_db_routes(server, ctx);
  register_invoice_details_routes(server, ctx);
  register_sync_routes(server, ctx);
  register_reports_routes(server, ctx);
  register_statements_routes(server, ctx);
  register_contractor_routes(server, ctx);
  register_product_routes(server, ctx);
  register_company_lookup_routes(server, ctx);
  register_seller_settings_routes(server, ctx);
  register_update_routes(server, ctx);
  register_shutdown_routes(server, ctx);
  register_invoice_numbering_routes(server, ctx);
  register_invoice_template_routes(server, ctx);
  register_issue_invoice_routes(server, ctx);
  register_draft_routes(server, ctx);
}

}  // namespace web
