/*
 * Starts the application on a loopback port inside the test process and gives tests HTTP clients
 * for it. The constructor prepares configuration and database, creates the application, replaces
 * its process actions, binds, and then listens on its own thread. Each client request adds the
 * stored cookie and afterwards keeps a new one from the answer, so a session lasts across calls.
 * Configuration, stop state and database path are set through global functions, so a later server
 * in the same process replaces them.
 */
#include "test_server.h"

#include <chrono>
#include <stdexcept>

#include "core/config_manager.h"
#include "core/stop_gate.h"
#include "db/access_guard.h"
#include "db/db_path.h"
#include "db/schema.h"
#include "support/test_paths.h"

namespace testsupport {

web::AppOptions TestServer::test_options() {
  web::AppOptions options;
  options.threads = 8;
  return options;
}

TestServer::TestServer(web::AppOptions options) {
  core::StorageOptions storage;
  storage.program_root = storage_.path();
  storage.cwd = storage_.path();
  core::init_config_manager(storage);
  // An earlier test of this process may have stopped "the program".
  core::cancel_stop();
  db::DB_ACCESS.reset();
  db::set_db_path(storage_.path() / "faktury.db");
  db::init_app_data();
  // Caller options win for the program root and the session secret, while the host is overwritten
  // below in every case.
  if (options.program_root.empty()) options.program_root = source_dir();
  if (options.session_secret.empty()) options.session_secret = "test-session-secret";
  options.host = "127.0.0.1";
  app_ = web::create_app(options);
  // Nothing a test does ends the test program, encrypts its files or starts another program.
  update::ProcessControl& process = app_.context->process;
  // Starting a program throws, so a test that reaches it notices, while the actions below quietly
  // do nothing.
  process.start_detached = [](const std::filesystem::path&, const std::vector<std::filesystem::path>&,
                              const std::filesystem::path&) { throw std::runtime_error("no programs start in tests"); };
  process.exit_encryption = [] {};
  process.close_database = [] {};
  process.stop_server = [] {};
  process.end_now = [](int) {};
  // Binding before the thread starts makes the port known here, so it can be stored in the context
  // before any request is served.
  port_ = app_.server->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind test server");
  // The guards read the port from the context at request time.
  app_.context->options.port = port_;
  thread_ = std::thread([this] { app_.server->listen_after_bind(); });
  // Waits at most 500 times 2 ms, about one second, for the listener to run.
  for (int i = 0; i < 500 && !app_.server->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TestServer::~TestServer() {
  // Stopping makes the listening call return so that the join can finish. The thread uses app_, so
  // it must end before the members are destroyed.
  app_.server->stop();
  if (thread_.joinable()) thread_.join();
}

web::Session& TestServer::session_of(const Client& client) {
  // For a cookie like "name=abc" this passes "abc". With an empty cookie find gives npos, adding 1
  // wraps to 0, and the id passed is empty.
  const std::string& cookie = client.cookie();
  return *app_.context->sessions->find_or_create(cookie.substr(cookie.find('=') + 1)).session;
}

TestServer::Client TestServer::client() const {
  Client owner(port_);
  auto r = owner.launch(launch_token());
  // A client is handed out only after a redirect that also set a cookie, so a failed launch shows
  // up here and not in a later check.
  if (!r || r->status != 302 || owner.cookie().empty()) throw std::runtime_error("the launch address gave no owner session");
  return owner;
}

TestServer::Client::Client(int port) : http_("127.0.0.1", port) {
  http_.set_connection_timeout(5);
  http_.set_read_timeout(30);
}

httplib::Headers TestServer::Client::with_cookie(httplib::Headers h) const {
  if (!cookie_.empty()) h.emplace("Cookie", cookie_);
  return h;
}

void TestServer::Client::keep_cookie(const httplib::Result& r) {
  if (!r) return;
  std::string set = r->get_header_value("Set-Cookie");
  // Keeps the name and value before the first semicolon and drops attributes such as Path. An
  // answer without Set-Cookie leaves the earlier cookie in place.
  if (!set.empty()) cookie_ = set.substr(0, set.find(';'));
}

httplib::Result TestServer::Client::get(const std::string& path, httplib::Headers headers) {
  auto r = http_.Get(path.c_str(), with_cookie(std::move(headers)));
  keep_cookie(r);
  return r;
}

httplib::Result TestServer::Client::launch(const std::string& token) {
  return get("/?launch=" + token);
}

httplib::Result TestServer::Client::post_form(const std::string& path, const httplib::Params& params,
                                              httplib::Headers headers) {
  auto r = http_.Post(path.c_str(), with_cookie(std::move(headers)), params);
  keep_cookie(r);
  return r;
}

httplib::Result TestServer::Client::post_json(const std::string& path, const std::string& json,
                                              httplib::Headers headers) {
  return send("POST", path, json, "application/json", std::move(headers));
}

httplib::Result TestServer::Client::post_multipart(const std::string& path, const httplib::MultipartFormDataItems& items,
                                                   httplib::Headers headers) {
  auto r = http_.Post(path.c_str(), with_cookie(std::move(headers)), items);
  keep_cookie(r);
  return r;
}

httplib::Result TestServer::Client::send(const std::string& method, const std::string& path, const std::string& body,
                                         const std::string& content_type, httplib::Headers headers) {
  httplib::Request req;
  req.method = method;
  req.path = path;
  req.headers = with_cookie(std::move(headers));
  req.body = body;
  if (!content_type.empty()) req.set_header("Content-Type", content_type);
  auto r = http_.send(req);
  keep_cookie(r);
  return r;
}

std::string find_attribute_after(const std::string& html, const std::string& marker, const std::string& attr) {
  size_t at = html.find(marker);
  if (at == std::string::npos) return "";
  size_t a = html.find(attr + "=\"", at);
  if (a == std::string::npos) return "";
  // Skips the attribute name, the equals sign and the opening quote, for example 7 characters for
  // "value". The returned text is not unescaped.
  a += attr.size() + 2;
  return html.substr(a, html.find('"', a) - a);
}

}  // namespace testsupport
