// Who may use the program: the browser that opened the launch address (its session is the
// owner's); anyone else, another user of the computer or a page sending requests without the
// owner's cookie, gets a short page and nothing else. Static files stay open to all.
#pragma once
#include <string>

#include <httplib.h>

namespace web {

constexpr const char* LAUNCH_PARAM = "launch";

// A new launch secret: 32 random bytes, URL-safe Base64 without padding.
std::string make_launch_token();

// http://host:port/?launch=<token>, the address the program opens the browser on.
std::string launch_url(const std::string& host, int port, const std::string& token);

// True for a GET of / that carries a launch token.
bool is_launch_request(const httplib::Request& req);

// True for files under /static/.
bool is_static_path(const std::string& path);

// 403 with the short Polish page that sends the user to the program's shortcut.
void send_stranger_page(httplib::Response& res);

}  // namespace web
