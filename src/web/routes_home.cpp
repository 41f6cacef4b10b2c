/*
 * Serves base.html for the root path; the handler's captured shared pointer keeps the context
 * alive.
 */
#include "web/app.h"
#include "web/routes.h"

namespace web {

void register_home_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx) {
  server.Get("/", [ctx](const httplib::Request&, httplib::Response& res) {
    send_page(*ctx, res, "base.html", {{"title", "TAVIR-KSEF"}});
  });
}

}  // namespace web
