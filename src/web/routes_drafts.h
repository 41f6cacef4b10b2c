// What the draft routes and the draft send routes share: the route of one draft, its id, the
// drafts token's refusal and the messages of refused changes.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include <httplib.h>

namespace web {

struct AppContext;

// /api/draft-invoice/<id>, the id a whole number (nothing else matches).
inline constexpr const char* DRAFT_ROUTE = R"(/api/draft-invoice/(\d+))";

inline constexpr const char* CSRF_REFUSED = "Brak lub nieprawidlowy token CSRF.";
inline constexpr const char* DELETE_REFUSED =
    "Nie można usunąć faktury, która jest wysyłana do KSeF, przetwarzana w KSeF lub przez KSeF przyjęta.";

// Runs `handle` with the route's draft id; an id too large for a draft answers 404.
void with_draft_id(const httplib::Request& req, httplib::Response& res, const std::function<void(std::int64_t)>& handle);

// The routes of sending drafts to KSeF (routes_draft_send.cpp), registered with the draft routes.
void register_draft_send_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx);

}  // namespace web
