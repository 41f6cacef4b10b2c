/*
 * The checks look only at the request and the program's own address and keep no state. They write
 * no answer: the caller turns the result into a refusal.
 */
#include "web/request_guard.h"

#include <algorithm>
#include <cctype>

namespace web {
namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool is_write_method(const std::string& m) {
  return m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE";
}

}  // namespace

bool is_allowed_host(const std::string& host_header, const std::string& listen_host, int port) {
  std::string host = lower(host_header);
  std::string suffix = ":" + std::to_string(port);
  // The port must be present: for port 8080 "LOCALHOST:8080" matches, "localhost" alone does not.
  return host == lower(listen_host) + suffix || host == "localhost" + suffix ||
         host == "127.0.0.1" + suffix;
}

bool is_cross_site_write(const httplib::Request& req, const std::string& listen_host, int port) {
  if (!is_write_method(req.method)) return false;
  if (lower(req.get_header_value("Sec-Fetch-Site")) == "cross-site") return true;
  if (!req.has_header("Origin")) return false;
  std::string origin = lower(req.get_header_value("Origin"));
  std::string suffix = ":" + std::to_string(port);
  return !(origin == "http://" + lower(listen_host) + suffix || origin == "http://localhost" + suffix ||
           origin == "http://127.0.0.1" + suffix);
}

bool has_control_characters(const std::string& path) {
  // Taken as unsigned, so UTF-8 bytes from 0x80 up are not mistaken for values below 0x20.
  return std::any_of(path.begin(), path.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

int body_refusal_status(const httplib::Request& req, size_t limit) {
  if (req.has_header("Transfer-Encoding")) return 411;
  if (!req.has_header("Content-Length")) return 0;
  const std::string text = req.get_header_value("Content-Length");
  // Nineteen digits always fit in 64 unsigned bits, so std::stoull below cannot overflow; an empty
  // value, a sign or a space gives 400.
  if (text.empty() || text.size() > 19 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
    return 400;
  return std::stoull(text) > limit ? 413 : 0;
}

}  // namespace web
