// Guards that run before any handler: the Host check against DNS rebinding, and the refusal
// of state-changing requests that come from another site.
#pragma once
#include <string>

#include <httplib.h>

namespace web {

// True when Host names this program: the listening address or localhost, with the port.
bool is_allowed_host(const std::string& host_header, const std::string& listen_host, int port);

// True when a POST, PUT, PATCH or DELETE comes from another origin (Origin present and not
// this program's, "null" included) or says Sec-Fetch-Site: cross-site.
bool is_cross_site_write(const httplib::Request& req, const std::string& listen_host, int port);

}  // namespace web
