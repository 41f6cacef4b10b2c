#include "web/routes.h"

namespace web {

void register_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx) {
  register_home_routes(server, ctx);
  register_reports_routes(server, ctx);
  register_statements_routes(server, ctx);
}

}  // namespace web
