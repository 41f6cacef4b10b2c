// How answers go out on the connection. Every answer carries its length, so a client never
// waits for the connection to close to know where it ends. An error answer ends the
// connection after it is written: the server may have answered before reading the request's
// body, and whatever the body holds must never be read as the next request.
#pragma once
#include <httplib.h>

namespace web {

// Makes the answer close the connection once it is written whole (an empty body gets the
// fallback text first).
void end_connection_after(httplib::Response& res, const char* fallback_text);

// The last step before the status line goes out: Content-Length when the library left it out,
// and one Connection header that matches what happens to the connection.
void finish_framing(httplib::Response& res);

}  // namespace web
