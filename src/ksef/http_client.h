// A small blocking HTTP client on one libcurl easy handle: connections are reused between the
// requests of one client object, certificates are verified, every request has a time-out.
#pragma once
#include <curl/curl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ksef/ksef_error.h"

namespace ksef {

// Calls curl_global_init once; main calls it before starting any thread.
void ksef_http_global_init();

struct HttpResponse {
  long status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case, values trimmed

  // The header's value, or empty text when absent; `name` in lower case.
  std::string header(const std::string& name) const;
};

struct HttpRequest {
  std::string method = "GET";  // GET or POST
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;                  // sent for POST (empty body included)
  int timeout_seconds = 30;
  size_t max_body_bytes = 0;         // 0: no limit; a longer answer throws HttpBodyTooLarge
};

// The answer's body grew past the request's max_body_bytes; the transfer was stopped there.
struct HttpBodyTooLarge : KsefError {
  using KsefError::KsefError;
};

// Takes the body of a successful answer piece by piece; false stops the transfer.
using BodySink = std::function<bool(std::string_view chunk)>;

class HttpClient {
 public:
  HttpClient();
  // Network errors and time-outs throw KsefError with a Polish message naming the server.
  HttpResponse perform(const HttpRequest& request);
  // The same, but a 2xx body goes to `sink` as it arrives instead of into the answer (which then
  // keeps only the body of a failed answer, cut at 64 KiB). A transfer stopped by the sink throws.
  HttpResponse perform(const HttpRequest& request, const BodySink& sink);

 private:
  struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  };
  std::unique_ptr<CURL, CurlDeleter> handle_;
};

}  // namespace ksef
