#include "web/app.h"
#include "web/routes.h"

namespace web {

void register_statements_routes(httplib::Server&, const std::shared_ptr<AppContext>&) {}

}  // namespace web
