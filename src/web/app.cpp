/*
 * Builds the HTTP server and puts a fixed chain of checks in front of its routes. Before routing,
 * a request passes the host, cross-site, address and body checks, then needs a known session, the
 * launch token or a static path. Handlers reach the session bound there through current_session().
 * Afterwards the error handler closes the connection for failures, and the post-routing step adds
 * headers and unbinds the session. The server's handlers and the returned App share one
 * AppContext.
 */
#include "web/app.h"

#include <iostream>

#include "db/access_guard.h"
#include "platform/process_state.h"
#include "platform/server_socket.h"
#include "web/answer_framing.h"
#include "web/csrf.h"
#include "web/owner_gate.h"
#include "web/render.h"
#include "web/request_guard.h"
#include "web/routes.h"

namespace web {
namespace {

// Answers of more than this hand the memory they used back to the system once they are done.
constexpr size_t kLargeAnswerBytes = 1024 * 1024;

void add_security_headers(httplib::Response& res) {
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("X-Content-Type-Options", "nosniff");
}

// Handled tells the library to skip routing. The statuses passed here are all 400 or more, so the
// error handler then keeps this text and closes the connection, and an unread body is not taken
// for the next request.
httplib::Server::HandlerResponse refuse(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text, "text/plain; charset=utf-8");
  return httplib::Server::HandlerResponse::Handled;
}

// The cookie has no lifetime, so the browser drops it when its own session ends. HttpOnly hides it
// from page scripts, and Strict keeps it off requests started by other sites.
void set_session_cookie(httplib::Response& res, const std::string& cookie) {
  res.set_header("Set-Cookie", std::string(SESSION_COOKIE) + "=" + cookie + "; Path=/; HttpOnly; SameSite=Strict");
}

// The launch address: the browser's session becomes the owner's (a session it already has is
// kept) and goes on to / without the token in its address.
httplib::Server::HandlerResponse accept_launch(const AppContext& ctx, const httplib::Request& req,
                                               httplib::Response& res, std::shared_ptr<Session> session) {
  if (!session) {
    if (!tokens_match(ctx.options.launch_token, req.get_param_value(LAUNCH_PARAM))) {
      send_stranger_page(res);
      return httplib::Server::HandlerResponse::Handled;
    }
    auto created = ctx.sessions->create();
    set_session_cookie(res, *created.new_cookie);
  }
  // This request's address carries the token: no-store keeps the answer out of caches, and
  // no-referrer keeps the address out of the Referer header of the next request.
  res.set_header("Cache-Control", "no-store");
  res.set_header("Referrer-Policy", "no-referrer");
  redirect(res, "/");
  return httplib::Server::HandlerResponse::Handled;
}

httplib::Server::HandlerResponse before_routing(const AppContext& ctx, const httplib::Request& req,
                                                httplib::Response& res) {
  // The early returns below bind no session, so one left from before must be dropped first.
  unbind_current_session();
  const auto& opt = ctx.options;
  if (!is_allowed_host(req.get_header_value("Host"), opt.host, opt.port))
    return refuse(res, 421, "Nieprawidlowy naglowek Host.");
  if (is_cross_site_write(req, opt.host, opt.port))
    return refuse(res, 403, "Zadanie z obcej strony zostalo odrzucone.");
  if (has_control_characters(req.path)) return refuse(res, 400, "Nieprawidłowy adres.");
  // 0 lets the request go on; other statuses are answered before the body is read. The 413 text
  // works out its limit as 10485760 / 1048576 = 10 MB.
  switch (body_refusal_status(req, MAX_REQUEST_BODY_BYTES)) {
    case 0: break;
    case 411: return refuse(res, 411, "Żądanie musi podawać długość treści (Content-Length).");
    case 413:
      return refuse(res, 413, "Żądanie jest zbyt duże (największy dopuszczalny rozmiar to " +
                                  std::to_string(MAX_REQUEST_BODY_BYTES / (1024 * 1024)) + " MB).");
    default: return refuse(res, 400, "Nieprawidłowe żądanie.");
  }

  auto session = ctx.sessions->find(cookie_value(req.get_header_value("Cookie"), SESSION_COOKIE));
  if (is_launch_request(req)) return accept_launch(ctx, req, res, session);
  if (!session) {
    // Unhandled lets the library go on to its static mount, with no session bound.
    if (is_static_path(req.path)) return httplib::Server::HandlerResponse::Unhandled;
    send_stranger_page(res);
    return httplib::Server::HandlerResponse::Handled;
  }
  ensure_stable_csrf_tokens(*session);
  bind_current_session(session);
  return httplib::Server::HandlerResponse::Unhandled;
}

// Shown only when a failed answer has no body; refuse() and the exception handler bring their own
// text.
const char* error_text(int status) {
  switch (status) {
    case 400: return "Nieprawidłowe żądanie.";
    case 404: return "Nie znaleziono strony.";
    case 413: return "Żądanie jest zbyt duże.";
    default: return "Blad zadania.";
  }
}

void install_guards(httplib::Server& server, const std::shared_ptr<AppContext>& ctx) {
  server.set_pre_routing_handler(
      [ctx](const httplib::Request& req, httplib::Response& res) { return before_routing(*ctx, req, res); });
  server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    add_security_headers(res);
    finish_framing(res);
    unbind_current_session();
    if (res.body.size() > kLargeAnswerBytes) platform::trim_freed_memory();
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "Wewnetrzny blad serwera.";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      // The exception's own text goes only to the console; the client gets the fixed sentence.
      std::cerr << "Blad obslugi zadania: " << e.what() << "\n";
    } catch (...) {
    }
    res.status = 500;
    res.set_content(what, "text/plain; charset=utf-8");
  });
  // Runs for every status from 400 on, the library's own answers (404, 400, 413) included.
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    end_connection_after(res, error_text(res.status));
    return httplib::Server::HandlerResponse::Unhandled;
  }));
}

}  // namespace

void send_page(const AppContext& ctx, httplib::Response& res, const std::string& page, const nlohmann::json& view) {
  res.set_content(render_page(ctx.templates_dir, page, view, current_session()), "text/html; charset=utf-8");
}

void send_json(httplib::Response& res, const nlohmann::json& body, int status) {
  res.status = status;
  // With its default handler dump() would throw on invalid UTF-8; replace writes U+FFFD for the
  // bad bytes instead.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void redirect(httplib::Response& res, const std::string& location) { res.set_redirect(location, 302); }

App create_app(const AppOptions& options) {
  auto ctx = std::make_shared<AppContext>();
  ctx->options = options;
  // A token made here exists only in the context's copy, so a caller that left it empty has to
  // read it from the returned App.
  if (ctx->options.launch_token.empty()) ctx->options.launch_token = make_launch_token();
  ctx->templates_dir = options.program_root / "templates";
  ctx->static_dir = options.program_root / "static";
  ctx->sessions = std::make_shared<SessionStore>(options.session_secret);
  if (ctx->options.install.install_dir.empty()) {
    ctx->options.install = update::_resolve_install_dir_for_update(false, {}, options.program_root);
  }

  auto server = std::make_unique<httplib::Server>();
  // Copied because the pool factory outlives the options reference. The library owns and deletes
  // the pool the factory returns.
  size_t threads = options.threads;
  server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server->set_keep_alive_timeout(2);
  server->set_tcp_nodelay(true);
  server->set_socket_options([](socket_t sock) { platform::prepare_listening_socket(sock); });
  // A backstop behind the length check before routing.
  server->set_payload_max_length(MAX_REQUEST_BODY_BYTES);
  server->set_mount_point("/static", ctx->static_dir.string());
  install_guards(*server, ctx);
  if (options.debug) {
    // Debug mode: one console line per request (method, path, status); never bodies or headers.
    server->set_logger([](const httplib::Request& req, const httplib::Response& res) {
      std::cout << req.method << " " << req.path << " -> " << res.status << std::endl;
    });
  }
  // The defaults are assigned whole, so the two steps below must be set after them. stop_server
  // holds a plain pointer, which stays valid only while the returned App's server lives; moving
  // the unique_ptr does not change the address.
  ctx->process = update::default_process_control();
  ctx->process.close_database = [] { db::DB_ACCESS.begin_exit(); };
  ctx->process.stop_server = [raw = server.get()] { raw->stop(); };
  register_routes(*server, ctx);
  return {std::move(server), ctx};
}

}  // namespace web
