// A release server on 127.0.0.1 for the update client's tests: the manifest /releases/latest.json,
// packages delivered whole, in chunks, cut off halfway or longer than announced, redirects, a
// held manifest answer, and a count of the requests per path. With tls it speaks https with a
// certificate nobody trusts.
#pragma once
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace updatetest {

enum class Delivery { whole, chunked, broken_halfway, longer_than_announced, not_found };

std::string sha256_hex(const std::string& bytes);
// A package of `size` bytes that differ from one another enough to catch a shifted chunk.
std::string package_bytes(size_t size, char seed = 'a');

class FakeReleaseServer {
 public:
  explicit FakeReleaseServer(bool tls = false);
  ~FakeReleaseServer();
  FakeReleaseServer(const FakeReleaseServer&) = delete;
  FakeReleaseServer& operator=(const FakeReleaseServer&) = delete;

  std::string base_url() const;  // http://127.0.0.1:PORT (https:// with tls)
  std::string url(const std::string& path) const { return base_url() + path; }

  void set_manifest(const std::string& body, int status = 200);
  // A manifest announcing `version` with the package at `path` and its real digest.
  void announce(const std::string& version, const std::string& path, const std::string& bytes);
  void set_package(const std::string& path, const std::string& bytes);
  // The next GETs of packages are delivered this way, one entry each; then whole.
  void script(std::initializer_list<Delivery> deliveries);
  void redirect(const std::string& from_path, const std::string& to_url, int status = 302);
  // The manifest is answered only after release_manifest().
  void hold_manifest();
  void release_manifest();

  int requests_to(const std::string& path) const;  // GET and HEAD
  int package_gets() const;

 private:
  void answer(const httplib::Request& req, httplib::Response& res);
  void deliver(const std::string& bytes, Delivery how, httplib::Response& res);

  testsupport::TempDir keys_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool tls_ = false;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::string manifest_;
  int manifest_status_ = 404;
  std::map<std::string, std::string> packages_;
  std::map<std::string, std::pair<int, std::string>> redirects_;
  std::deque<Delivery> script_;
  std::map<std::string, int> requests_;
  int package_gets_ = 0;
};

}  // namespace updatetest
