/*
 * Helpers for letting in the browser that opened the launch address: they build the address,
 * recognise its request and answer strangers. is_launch_request looks only for the presence of the
 * parameter, so comparing its value is left to the caller.
 */
#include "web/owner_gate.h"

#include "web/csrf.h"

namespace web {

std::string make_launch_token() { return make_csrf_token(); }

std::string launch_url(const std::string& host, int port, const std::string& token) {
  // The token goes in without URL encoding, so it must consist of URL-safe characters.
  return "http://" + host + ":" + std::to_string(port) + "/?" + LAUNCH_PARAM + "=" + token;
}

bool is_launch_request(const httplib::Request& req) {
  return req.method == "GET" && req.path == "/" && req.has_param(LAUNCH_PARAM);
}

bool is_static_path(const std::string& path) { return path.rfind("/static/", 0) == 0; }

void send_stranger_page(httplib::Response& res) {
  res.status = 403;
  // Keeps the browser from storing this refusal and showing it again for the same address later.
  res.set_header("Cache-Control", "no-store");
  res.set_content(
      "<!DOCTYPE html>\n<html lang=\"pl\"><head><meta charset=\"utf-8\"><title>TAVIR-KSEF</title></head>\n"
      "<body style=\"font-family: sans-serif; max-width: 40em; margin: 4em auto\">\n"
      "<h1>TAVIR-KSEF</h1>\n"
      "<p>Otwórz program z jego skrótu (na pulpicie albo w menu Start): program sam otworzy przeglądarkę "
      "z kluczem dostępu. Ta karta go nie ma, więc program nie pokazuje tu żadnych danych.</p>\n"
      "<p>Jeśli przeglądarka się nie otworzyła, skopiuj adres z wiersza „Adres z kluczem dostępu” "
      "w oknie programu.</p>\n"
      "</body></html>\n",
      "text/html; charset=utf-8");
}

}  // namespace web
