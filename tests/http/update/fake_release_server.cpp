/*
 * Answers an update client's requests on a loopback port from state that tests prepare beforehand.
 * Requests arrive on the server's own threads and reach answer(), which looks for a redirect, then
 * the manifest, then a stored package, and leaves the shape of the body to deliver(). Setters and
 * counters run on the test's thread, so both sides take mutex_ around the shared maps, script and
 * counts. A test stores its packages and scripted deliveries first, lets the client act, then
 * reads the counts.
 */
#include "fake_release_server.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

namespace updatetest {
namespace {

// A self-signed certificate for 127.0.0.1 with its key, written as PEM files.
void write_untrusted_certificate(const std::string& cert_path, const std::string& key_path) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (!key || !cert) throw std::runtime_error("cannot make a certificate");
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from one hour ago until one day ahead, so the dates give a client no reason to refuse
  // it.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  // The signature covers every field set above, so it has to come last; a later change would
  // invalidate it.
  X509_sign(cert, key, EVP_sha256());
  FILE* c = std::fopen(cert_path.c_str(), "wb");
  FILE* k = std::fopen(key_path.c_str(), "wb");
  PEM_write_X509(c, cert);
  PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
  // Closing flushes the PEM text, which the SSLServer constructor reads by path as soon as this
  // function returns.
  std::fclose(c);
  std::fclose(k);
  X509_free(cert);
  EVP_PKEY_free(key);
}

}  // namespace

// Each byte becomes two lower-case digits with a leading zero where needed: 0x0a gives "0a", and
// the 32 bytes of a digest give 64 characters.
std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr);
  std::string out;
  char two[3];
  for (unsigned int i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    out += two;
  }
  return out;
}

std::string package_bytes(size_t size, char seed) {
  std::string bytes(size, '\0');
  // The pattern repeats every 251 bytes, which does not divide a power-of-two chunk size, so a
  // chunk written at the wrong place shows. With seed 'a' (97) the first values are 97, 97 + 138 =
  // 235 and 97 + 25 = 122.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + (i * 7919 % 251));
  return bytes;
}

FakeReleaseServer::FakeReleaseServer(bool tls) : tls_(tls) {
  if (tls) {
    const std::string cert = (keys_ / "cert.pem").string(), key = (keys_ / "key.pem").string();
    write_untrusted_certificate(cert, key);
    server_ = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // The pattern matches any path, so answer() also counts unknown paths and gives the 404 itself.
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
  // Binding comes before listening because base_url() needs the port that the system picked.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind the release server");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeReleaseServer::~FakeReleaseServer() {
  // An answer still waiting in a held manifest would keep its handler busy, and the stop and join
  // below could not finish.
  release_manifest();
  server_->stop();
  thread_.join();
}

std::string FakeReleaseServer::base_url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void FakeReleaseServer::set_manifest(const std::string& body, int status) {
  std::lock_guard lock(mutex_);
  manifest_ = body;
  manifest_status_ = status;
}

void FakeReleaseServer::announce(const std::string& version, const std::string& path, const std::string& bytes) {
  // The package is stored first, so a client that sees the new manifest already finds it. Both
  // setters lock mutex_ themselves, so it must not be held here.
  set_package(path, bytes);
  set_manifest(nlohmann::json{{"latest_version", version}, {"download_url", url(path)}, {"sha256", sha256_hex(bytes)},
                              {"changelog", "Poprawki."}}
                   .dump());
}

void FakeReleaseServer::set_package(const std::string& path, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  packages_[path] = bytes;
}

void FakeReleaseServer::script(std::initializer_list<Delivery> deliveries) {
  std::lock_guard lock(mutex_);
  // Entries are added after those not yet used; leftovers from an earlier script are delivered
  // first.
  script_.insert(script_.end(), deliveries);
}

void FakeReleaseServer::redirect(const std::string& from_path, const std::string& to_url, int status) {
  std::lock_guard lock(mutex_);
  redirects_[from_path] = {status, to_url};
}

void FakeReleaseServer::hold_manifest() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void FakeReleaseServer::release_manifest() {
  std::lock_guard lock(mutex_);
  held_ = false;
  released_.notify_all();
}

int FakeReleaseServer::requests_to(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = requests_.find(path);
  return it == requests_.end() ? 0 : it->second;
}

int FakeReleaseServer::package_gets() const {
  std::lock_guard lock(mutex_);
  return package_gets_;
}

void FakeReleaseServer::answer(const httplib::Request& req, httplib::Response& res) {
  std::unique_lock lock(mutex_);
  ++requests_[req.path];
  // Redirects are looked up first, so one registered for the manifest's or a package's path hides
  // it.
  if (auto r = redirects_.find(req.path); r != redirects_.end()) {
    res.status = r->second.first;
    res.set_header("Location", r->second.second);
    return;
  }
  if (req.path == "/releases/latest.json") {
    // The wait gives up the lock, so other requests and setters go on; the manifest is read
    // afterwards and may have been replaced meanwhile.
    released_.wait(lock, [this] { return !held_; });
    res.status = manifest_status_;
    res.set_content(manifest_, "application/json");
    return;
  }
  auto package = packages_.find(req.path);
  if (package == packages_.end()) {
    res.status = 404;
    return;
  }
  Delivery how = Delivery::whole;
  // A HEAD request neither counts as a package GET nor uses up a script entry.
  if (req.method == "GET") {
    ++package_gets_;
    if (!script_.empty()) {
      how = script_.front();
      script_.pop_front();
    }
  }
  // Copied under the lock, since set_package() may replace the stored bytes once it is released.
  const std::string bytes = package->second;
  lock.unlock();
  deliver(bytes, how, res);
}

void FakeReleaseServer::deliver(const std::string& bytes, Delivery how, httplib::Response& res) {
  // The content providers run after this function has returned, so they share ownership of the
  // body.
  auto body = std::make_shared<std::string>(bytes);
  static constexpr size_t piece = 65536;
  switch (how) {
    case Delivery::whole:
      res.set_content(*body, "application/x-msi");
      return;
    case Delivery::not_found:
      res.status = 404;
      return;
    case Delivery::chunked:
      res.set_chunked_content_provider("application/x-msi", [body, sent = size_t{0}](size_t, httplib::DataSink& sink) mutable {
        if (sent >= body->size()) {
          sink.done();
          return true;
        }
        const size_t n = std::min(piece, body->size() - sent);
        sink.write(body->data() + sent, n);
        sent += n;
        return true;
      });
      return;
    case Delivery::broken_halfway:
      res.set_content_provider(body->size(), "application/x-msi", [body](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset >= body->size() / 2) return false;  // the connection is dropped
        return sink.write(body->data() + offset, std::min(piece, body->size() / 2 - offset));
      });
      return;
    case Delivery::longer_than_announced:
      // Content-Length names half of what is sent.
      res.set_content_provider(body->size() / 2, "application/x-msi", [body](size_t offset, size_t, httplib::DataSink& sink) {
        return offset == 0 && sink.write(body->data(), body->size());
      });
      return;
  }
}

}  // namespace updatetest
