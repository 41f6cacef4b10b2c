// The update client's HTTP client on libcurl: GET and HEAD with certificate verification,
// time-outs and redirects that it follows itself, so that every address it is sent to must pass
// is_allowed_update_url (the first one too). Bodies are handed on in pieces as they arrive.
#pragma once
#include <curl/curl.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/free_with.h"

namespace update {

struct FetchOptions {
  bool head = false;
  long connect_timeout_seconds = 10;
  long total_timeout_seconds = 0;     // 0: none
  long stalled_after_seconds = 0;     // 0: none; else fails when no byte came for that long
  // A new connection instead of one an earlier request left open (which a server that sent
  // more than it announced may have spoilt).
  bool fresh_connection = false;
};

struct FetchAnswer {
  long status = 0;
  long long content_length = -1;  // -1: the answer named none
};

class ReleaseClient {
 public:
  // With system_store the operating system's trusted certificates are used as well (on Windows
  // its own store, kept current by Windows Update).
  explicit ReleaseClient(bool system_store = false);

  bool uses_system_store() const { return system_store_; }

  // Sends the request, following at most 10 redirects. on_answer runs once the final answer's
  // headers are in; on_body gets its body piece by piece. Throws UpdateError (kind
  // "SSLError", "Timeout", "ConnectionError", "ChunkedEncodingError" or that of an exception
  // thrown by a callback) for any failure to get the whole answer; an HTTP error status is not
  // a failure here.
  FetchAnswer fetch(const std::string& url, const FetchOptions& options,
                    const std::function<void(const FetchAnswer&)>& on_answer = {},
                    const std::function<void(std::string_view)>& on_body = {});

 private:
  bool system_store_;
  std::unique_ptr<CURL, core::FreeWith<curl_easy_cleanup>> handle_;
};

}  // namespace update
