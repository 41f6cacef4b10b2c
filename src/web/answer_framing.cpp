#include "web/answer_framing.h"

#include <memory>
#include <string>

namespace web {
namespace {

constexpr const char* CONNECTION = "Connection";

void erase_header(httplib::Response& res, const char* name) { res.headers.erase(name); }

}  // namespace

void end_connection_after(httplib::Response& res, const char* fallback_text) {
  if (res.content_provider_) return;  // a streamed answer keeps its own framing
  if (res.body.empty()) res.set_content(fallback_text, "text/plain; charset=utf-8");
  std::string type = res.get_header_value("Content-Type");
  if (type.empty()) type = "text/plain; charset=utf-8";
  auto body = std::make_shared<std::string>(std::move(res.body));
  res.body.clear();
  erase_header(res, "Content-Type");
  erase_header(res, "Content-Length");
  // cpp-httplib has no call that closes a kept-alive connection from a handler; it does close
  // it when a provider reports failure. The provider writes the whole body first, so the
  // client gets a complete answer of the stated length, and nothing after it is read.
  res.set_content_provider(body->size(), type, [body](size_t offset, size_t length, httplib::DataSink& sink) {
    sink.write(body->data() + offset, length);
    return false;
  });
  erase_header(res, CONNECTION);
  res.set_header(CONNECTION, "close");
}

void finish_framing(httplib::Response& res) {
  if (!res.has_header("Content-Length") && !res.is_chunked_content_provider_) {
    if (!res.body.empty()) res.set_header("Content-Length", std::to_string(res.body.size()));
    else if (res.content_provider_ && res.content_length_ > 0)
      res.set_header("Content-Length", std::to_string(res.content_length_));
  }
  bool closing = false;
  for (auto [it, end] = res.headers.equal_range(CONNECTION); it != end; ++it) closing = closing || it->second == "close";
  if (closing) {
    erase_header(res, CONNECTION);
    erase_header(res, "Keep-Alive");
    res.set_header(CONNECTION, "close");
  }
}

}  // namespace web
