// Runs the HTTP application in-process on a free loopback port, with the project's templates
// and static files and a configuration store in a temporary storage folder (which also holds
// the database file), and gives a client that sends the right Host and keeps the session cookie.
// client() is the program's owner (it has opened the launch address, as the browser the
// program starts does); stranger() is anyone else on the computer.
#pragma once
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "support/temp_dir.h"
#include "web/app.h"

namespace testsupport {

class TestServer {
 public:
  // Options as tests need them: a few request threads (the program has more).
  static web::AppOptions test_options();
  explicit TestServer(web::AppOptions options = test_options());
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  web::AppContext& context() { return *app_.context; }
  const std::filesystem::path& storage_dir() const { return storage_.path(); }

  // A client bound to this server; it carries the session cookie it was given across calls.
  class Client {
   public:
    explicit Client(int port);
    httplib::Result get(const std::string& path, httplib::Headers headers = {});
    httplib::Result post_form(const std::string& path, const httplib::Params& params, httplib::Headers headers = {});
    httplib::Result post_json(const std::string& path, const std::string& json, httplib::Headers headers = {});
    // multipart/form-data, as a page's script posts a FormData.
    httplib::Result post_multipart(const std::string& path, const httplib::MultipartFormDataItems& items,
                                   httplib::Headers headers = {});
    httplib::Result send(const std::string& method, const std::string& path, const std::string& body,
                         const std::string& content_type, httplib::Headers headers = {});
    const std::string& cookie() const { return cookie_; }
    void set_cookie(const std::string& c) { cookie_ = c; }
    // Keeps the connection open between requests, as a browser does.
    void set_keep_alive(bool on) { http_.set_keep_alive(on); }
    // Opens the launch address with `token`, keeping the owner's cookie it answers with.
    httplib::Result launch(const std::string& token);

   private:
    httplib::Headers with_cookie(httplib::Headers h) const;
    void keep_cookie(const httplib::Result& r);
    httplib::Client http_;
    std::string cookie_;
  };
  // A client that has opened the launch address: the owner's session.
  Client client() const;
  // A client without the launch secret.
  Client stranger() const { return Client(port_); }
  // The server-side session behind a client's cookie (a new one when it has none yet).
  web::Session& session_of(const Client& client);
  const std::string& launch_token() const { return app_.context->options.launch_token; }

 private:
  TempDir storage_;
  web::App app_;
  std::thread thread_;
  int port_ = 0;
};

// The value of a named hidden input or data attribute in a page (first occurrence).
std::string find_attribute_after(const std::string& html, const std::string& marker, const std::string& attr);

}  // namespace testsupport
