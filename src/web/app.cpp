#include "web/app.h"

#include <iostream>

#include "db/access_guard.h"
#include "web/csrf.h"
#include "web/render.h"
#include "web/request_guard.h"
#include "web/routes.h"

namespace web {
namespace {

void add_security_headers(httplib::Response& res) {
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("X-Content-Type-Options", "nosniff");
}

void install_guards(httplib::Server& server, const std::shared_ptr<AppContext>& ctx) {
  server.set_pre_routing_handler([ctx](const httplib::Request& req, httplib::Response& res) {
    unbind_current_session();
    const auto& opt = ctx->options;
    if (!is_allowed_host(req.get_header_value("Host"), opt.host, opt.port)) {
      res.status = 421;
      res.set_content("Nieprawidlowy naglowek Host.", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (is_cross_site_write(req, opt.host, opt.port)) {
      res.status = 403;
      res.set_content("Zadanie z obcej strony zostalo odrzucone.", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    }
    auto found = ctx->sessions->find_or_create(cookie_value(req.get_header_value("Cookie"), SESSION_COOKIE));
    if (found.new_cookie) {
      res.set_header("Set-Cookie", std::string(SESSION_COOKIE) + "=" + *found.new_cookie +
                                       "; Path=/; HttpOnly; SameSite=Strict");
    }
    ensure_stable_csrf_tokens(*found.session);
    bind_current_session(found.session);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    add_security_headers(res);
    unbind_current_session();
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "Wewnetrzny blad serwera.";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      std::cerr << "Blad obslugi zadania: " << e.what() << "\n";
    } catch (...) {
    }
    res.status = 500;
    res.set_content(what, "text/plain; charset=utf-8");
  });
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) {
      res.set_content(res.status == 404 ? "Nie znaleziono strony." : "Blad zadania.", "text/plain; charset=utf-8");
    }
    return httplib::Server::HandlerResponse::Unhandled;
  }));
}

}  // namespace

void send_page(const AppContext& ctx, httplib::Response& res, const std::string& page, const nlohmann::json& view) {
  res.set_content(render_page(ctx.templates_dir, page, view, current_session()), "text/html; charset=utf-8");
}

void send_json(httplib::Response& res, const nlohmann::json& body, int status) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void redirect(httplib::Response& res, const std::string& location) { res.set_redirect(location, 302); }

App create_app(const AppOptions& options) {
  auto ctx = std::make_shared<AppContext>();
  ctx->options = options;
  ctx->templates_dir = options.program_root / "templates";
  ctx->static_dir = options.program_root / "static";
  ctx->sessions = std::make_shared<SessionStore>(options.session_secret);
  if (ctx->options.install.install_dir.empty()) {
    ctx->options.install = update::_resolve_install_dir_for_update(false, {}, options.program_root);
  }

  auto server = std::make_unique<httplib::Server>();
  size_t threads = options.threads;
  server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server->set_keep_alive_timeout(2);
  server->set_mount_point("/static", ctx->static_dir.string());
  install_guards(*server, ctx);
  if (options.debug) {
    // Debug mode: one console line per request (method, path, status); never bodies or headers.
    server->set_logger([](const httplib::Request& req, const httplib::Response& res) {
      std::cout << req.method << " " << req.path << " -> " << res.status << std::endl;
    });
  }
  ctx->process = update::default_process_control();
  ctx->process.close_database = [] { db::DB_ACCESS.begin_exit(); };
  ctx->process.stop_server = [raw = server.get()] { raw->stop(); };
  register_routes(*server, ctx);
  return {std::move(server), ctx};
}

}  // namespace web
