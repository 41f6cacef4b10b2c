/*
 * Runs one HTTP request at a time on a kept libcurl handle and turns the outcome into a filled
 * answer or a KsefError in Polish. perform sets the options and starts the transfer; libcurl then
 * calls write_header and write_body, which reach perform's local objects through their user
 * pointers. When write_body ends a transfer itself it notes why in BodyTarget, and perform reads
 * those flags before libcurl's own result. An HTTP error status is not a failure here: the answer
 * is returned and the caller judges its status.
 */
#include "ksef/http_client.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "ksef/ksef_error.h"
#include "ksef/ksef_text.h"

namespace ksef {
namespace {

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

constexpr size_t KEPT_ERROR_BODY = 64 * 1024;

// The host (and port) of the address, for a message; the address itself may carry a query.
std::string host_of(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  return url.substr(from, url.find_first_of("/?#", from) - from);
}

// What the user is told of a transfer that failed below HTTP: libcurl's own text is English.
std::string network_failure(CURLcode code, const HttpRequest& request) {
  const std::string host = host_of(request.url);
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "Nie można odnaleźć serwera " + host + " — sprawdź połączenie z internetem.";
    case CURLE_COULDNT_CONNECT:
      return "Nie można połączyć się z serwerem " + host + ".";
    case CURLE_OPERATION_TIMEDOUT:
      return "Serwer " + host + " nie odpowiedział w ciągu " + std::to_string(request.timeout_seconds) + " s.";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      return "Nie udało się nawiązać bezpiecznego połączenia z serwerem " + host + " (certyfikat lub TLS).";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return "Połączenie z serwerem " + host + " zostało przerwane.";
    default:
      return "Błąd połączenia z serwerem " + host + " (kod " + std::to_string(static_cast<int>(code)) + ").";
  }
}

// Lives on perform's stack for one transfer. The two flags are needed because libcurl reports both
// kinds of stop as the same write error.
struct BodyTarget {
  CURL* curl;
  std::string* body;
  const BodySink* sink;  // null: the whole body goes into `body`
  size_t limit;          // for `body`; 0: none
  bool stopped = false;
  bool too_large = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* target = static_cast<BodyTarget*>(user);
  const size_t bytes = size * count;
  if (!target->sink) {
    // The limit itself is allowed: with a limit of 1000 and 900 bytes held, a chunk of 100 is kept
    // and one of 101 stops the transfer before anything of it is added.
    if (target->limit > 0 && target->body->size() + bytes > target->limit) {
      target->too_large = true;
      return 0;  // stops the transfer
    }
    target->body->append(data, bytes);
    return bytes;
  }
  // Asked from the handle because the answer's own status field is filled only after the transfer;
  // the status line has arrived before any body byte.
  long status = 0;
  curl_easy_getinfo(target->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    // With 65,000 bytes held and 1,000 arriving, 536 are kept to reach 65,536, and nothing of
    // later chunks. The inner min keeps the unsigned subtraction from wrapping. The full count is
    // returned so that the transfer runs on and perform can return the failed answer.
    target->body->append(data, std::min(bytes, KEPT_ERROR_BODY - std::min(KEPT_ERROR_BODY, target->body->size())));
    return bytes;
  }
  if (!(*target->sink)(std::string_view(data, bytes))) {
    target->stopped = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  return bytes;
}

// libcurl passes one complete header line per call, the status line and the closing blank line
// included; a line with no colon is passed over. Returning less than the full count would abort
// the transfer.
size_t write_header(char* data, size_t size, size_t count, void* user) {
  auto* response = static_cast<HttpResponse*>(user);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    response->headers.clear();  // a new status line (redirect, 100 Continue) starts afresh
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string name = trim(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Only the first colon splits the line, so a value may contain colons. A repeated header keeps
    // its last value.
    response->headers[name] = trim(line.substr(colon + 1));
  }
  return size * count;
}

// Compares letter by letter without regard to case, colon included; the length check keeps the
// loop inside a shorter line.
bool is_content_type(const std::string& header_line) {
  static const std::string NAME = "content-type:";
  if (header_line.size() < NAME.size()) return false;
  for (size_t i = 0; i < NAME.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(header_line[i])) != NAME[i]) return false;
  }
  return true;
}

}  // namespace

void ksef_http_global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string HttpResponse::header(const std::string& name) const {
  // find is used rather than the index operator, which would insert a missing name and cannot be
  // called on a const map.
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

HttpClient::HttpClient() : handle_(curl_easy_init()) {
  if (!handle_) throw KsefError("Nie można utworzyć klienta HTTP");
}

// An empty BodySink tests as false, so the other overload passes a null sink and the body is
// gathered in the answer.
HttpResponse HttpClient::perform(const HttpRequest& request) { return perform(request, BodySink()); }

HttpResponse HttpClient::perform(const HttpRequest& request, const BodySink& sink) {
  CURL* curl = handle_.get();
  curl_easy_reset(curl);  // keeps the connection cache, forgets the previous request's options
  HttpResponse response;

  SlistPtr headers;
  auto add_header = [&headers](const std::string& line) {
    // curl_slist_append returns the head, which for a list already begun is the pointer held here.
    // It is released first because reset would otherwise free the very list it is given. On
    // failure the old list is still owned and is freed by the throw.
    curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
    if (!appended) throw KsefError("Nie można przygotować żądania HTTP");
    headers.release();
    headers.reset(appended);
  };
  // A POST without a body carries no Content-Type: libcurl would otherwise add a form type,
  // and a type given for JSON would name a body that is not there.
  const bool bodyless_post = request.method == "POST" && request.body.empty();
  for (const auto& line : request.headers) {
    if (bodyless_post && is_content_type(line)) continue;
    add_header(line);
  }
  // A name with nothing after the colon tells libcurl to leave that header out.
  if (bodyless_post) add_header("Content-Type:");
  add_header("Expect:");  // no 100-continue round trip for large bodies

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // Keeps libcurl from using signals for time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.timeout_seconds));
  // Covers the whole transfer, body included, so a long download through a sink must also finish
  // within it.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(request.timeout_seconds));
  BodyTarget target{curl, &response.body, sink ? &sink : nullptr, request.max_body_bytes};
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, write_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The explicit size lets a body contain zero bytes; libcurl would otherwise measure it as C
    // text. The body is not copied, so the request must live until the transfer ends, as it does
    // here.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
  } else if (request.method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  CURLcode code = curl_easy_perform(curl);
  // Both flags come before the general check, which would otherwise report the write error as a
  // connection failure.
  if (target.stopped) throw KsefError("Przerwano pobieranie odpowiedzi KSeF");
  if (target.too_large) {
    throw HttpBodyTooLarge("Odpowiedź serwera przekracza " + std::to_string(request.max_body_bytes / 1024) + " KB.");
  }
  if (code != CURLE_OK) throw KsefError(network_failure(code, request));
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace ksef
