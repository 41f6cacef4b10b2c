// Guards that run before any handler: the Host check against DNS rebinding, the refusal of
// state-changing requests that come from another site, and the shape of the request itself
// (its path and the size of its body).
#pragma once
#include <string>

#include <httplib.h>

namespace web {

// True when Host names this program: the listening address or localhost, with the port.
bool is_allowed_host(const std::string& host_header, const std::string& listen_host, int port);

// True when a POST, PUT, PATCH or DELETE comes from another origin (Origin present and not
// this program's, "null" included) or says Sec-Fetch-Site: cross-site.
bool is_cross_site_write(const httplib::Request& req, const std::string& listen_host, int port);

// True when the (decoded) path holds a NUL or another control character.
bool has_control_characters(const std::string& path);

// Why the request's body is refused before it is read: 411 for a body without a stated length
// (chunked), 413 for one longer than `limit` bytes; 0 when it may be read.
int body_refusal_status(const httplib::Request& req, size_t limit);

}  // namespace web
