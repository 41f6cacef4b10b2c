// The HTTP application: the server with its request guards, sessions, response headers and
// every area's routes.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <httplib.h>

#include "update/hand_over.h"
#include "update/program_stop.h"
#include "web/session.h"

namespace web {

// The largest request body any route accepts; a longer one is refused before it is read.
inline constexpr size_t MAX_REQUEST_BODY_BYTES = 10 * 1024 * 1024;

struct AppOptions {
  std::string host = "127.0.0.1";
  int port = 5050;
  bool debug = false;
  std::filesystem::path program_root;  // holds templates/ and static/
  std::string session_secret;
  // The launch secret whose address makes a browser the owner; a new one when left empty.
  std::string launch_token;
  size_t threads = 48;
  // Where the update hand-over finds TAVIR-Updater.exe; empty: the program root (a development run).
  update::InstallLocation install;
};

// What every route handler may use.
struct AppContext {
  AppOptions options;
  std::filesystem::path templates_dir;
  std::filesystem::path static_dir;
  std::shared_ptr<SessionStore> sessions;
  // What the shutdown and the update hand-over do to the process (tests record it instead).
  update::ProcessControl process;
};

struct App {
  std::unique_ptr<httplib::Server> server;
  std::shared_ptr<AppContext> context;
};

App create_app(const AppOptions& options);

// Renders a page for the current request's session and sets it as the answer.
void send_page(const AppContext& ctx, httplib::Response& res, const std::string& page,
               const nlohmann::json& view = nlohmann::json::object());
// Flash-free JSON answer with sorted keys.
void send_json(httplib::Response& res, const nlohmann::json& body, int status = 200);
// 302 to a path of this program.
void redirect(httplib::Response& res, const std::string& location);

}  // namespace web
