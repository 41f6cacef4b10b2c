/*
 * Runs one request after another on a single curl handle until an answer is not a redirect. For
 * each hop fetch sets the handle up anew, and libcurl reports to on_header and on_data through
 * that hop's Exchange; the header callback decides whether the body reaches the caller. An
 * exception from a caller's callback is kept in the Exchange and rethrown after libcurl has
 * returned, since it must not unwind through C code. Because the handle is shared between calls,
 * one ReleaseClient can serve only one fetch at a time.
 */
#include "update/release_client.h"

#include <exception>
#include <optional>

#include "update/update_error.h"
#include "update/update_url.h"
#include "update/version.h"

namespace update {
namespace {

constexpr int MAX_REDIRECTS = 10;

// One request's state as libcurl's callbacks see it.
struct Exchange {
  // Both pointers refer to fetch's own parameters, which outlive the transfer.
  const std::function<void(const FetchAnswer&)>* on_answer = nullptr;
  const std::function<void(std::string_view)>* on_body = nullptr;
  FetchAnswer answer;
  bool redirect = false;  // the answer is a redirect: its body is skipped
  // Set at the blank line that ends the headers of an answer that is no redirect; until then
  // on_data drops what arrives.
  bool final_headers = false;
  std::exception_ptr failure;
};

// Other 3xx answers, such as 304, are returned to the caller like any final answer.
bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// libcurl calls this once per header line. Returning anything but the full byte count aborts the
// transfer, which is how a failed callback stops it.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // One transfer can bring several header blocks, such as a 100 before the 200, so each status
    // line starts afresh and nothing of the earlier block remains.
    ex->answer = FetchAnswer{};
    ex->redirect = false;
    ex->final_headers = false;
    if (auto space = line.find(' '); space != std::string_view::npos) {
      // "HTTP/1.1 404 Not Found" gives the three characters after the first space, 404.
      ex->answer.status = std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
    }
  } else if (line == "\r\n" || line == "\n") {
    if (ex->answer.status >= 100 && ex->answer.status < 200) return size * count;  // 100 Continue
    ex->final_headers = !ex->redirect;
    if (ex->final_headers && ex->on_answer && *ex->on_answer) {
      try {
        (*ex->on_answer)(ex->answer);
      } catch (...) {
        ex->failure = std::current_exception();
        return 0;
      }
    }
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    const std::string name = lower(line.substr(0, colon));
    std::string value(line.substr(colon + 1));
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.erase(value.begin());
    // The status line has been read by now, so a Location header on a 200 or 201 is not taken for
    // a redirect, and a 302 without Location counts as the final answer.
    if (name == "location" && is_redirect(ex->answer.status)) ex->redirect = true;
    if (name == "content-length") ex->answer.content_length = std::strtoll(value.c_str(), nullptr, 10);
  }
  return size * count;
}

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  // Skipped bytes are reported as taken, so that libcurl reads the redirect's body to its end
  // instead of failing.
  if (!ex->final_headers || !ex->on_body || !*ex->on_body || size * count == 0) return size * count;
  try {
    (*ex->on_body)(std::string_view(data, size * count));
  } catch (...) {
    ex->failure = std::current_exception();
    return 0;
  }
  return size * count;
}

bool is_tls_failure(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return true;
    default:
      return false;
  }
}

// CURLE_PARTIAL_FILE means that the transfer ended short of the announced length. What no test
// names, such as a refused connection or an unknown host, becomes "ConnectionError".
std::string failure_kind(CURLcode code) {
  if (is_tls_failure(code)) return "SSLError";
  if (code == CURLE_OPERATION_TIMEDOUT) return "Timeout";
  if (code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR) return "ChunkedEncodingError";
  return "ConnectionError";
}

}  // namespace

ReleaseClient::ReleaseClient(bool system_store) : system_store_(system_store), handle_(curl_easy_init()) {
  if (!handle_) throw UpdateError("Nie można utworzyć klienta HTTP.", "ConnectionError");
}

FetchAnswer ReleaseClient::fetch(const std::string& url, const FetchOptions& options,
                                 const std::function<void(const FetchAnswer&)>& on_answer,
                                 const std::function<void(std::string_view)>& on_body) {
  std::string target = url;
  for (int hop = 0;; ++hop) {
    // Tested on every hop, so a redirect from https to plain http on another host fails before a
    // request goes there.
    if (!is_allowed_update_url(target)) throw UpdateError(insecure_url_message("Adres " + target), "ValueError");
    CURL* curl = handle_.get();
    // The reset also clears the pointers to the previous hop's Exchange and error buffer, which no
    // longer exist.
    curl_easy_reset(curl);  // keeps the connection cache
    Exchange ex;
    ex.on_answer = &on_answer;
    ex.on_body = &on_body;
    char error_text[CURL_ERROR_SIZE] = {0};
    const std::string agent = std::string("TAVIR-KSEF/") + APP_VERSION;
    curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
    // Keeps libcurl from using signals for its time-outs, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // libcurl must not follow redirects itself, or the next address would escape the test at the
    // top of the loop.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (system_store_) curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_NOBODY, options.head ? 1L : 0L);
    if (hop == 0 && options.fresh_connection) curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds);
    // The limit applies to one transfer, so each redirect starts it again.
    if (options.total_timeout_seconds > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.total_timeout_seconds);
    if (options.stalled_after_seconds > 0) {
      // Fewer than 1 byte per second, averaged over the given time, counts as stalled; a slow
      // download that keeps moving goes on.
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.stalled_after_seconds);
    }
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ex);

    const CURLcode code = curl_easy_perform(curl);
    // Comes before the test of the code: a callback that stopped the transfer also makes libcurl
    // report a write error, which would hide the real cause.
    if (ex.failure) std::rethrow_exception(ex.failure);
    if (code != CURLE_OK) {
      throw UpdateError(error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code)), failure_kind(code));
    }
    if (!ex.redirect) return ex.answer;
    char* next = nullptr;
    // libcurl gives the address in absolute form even when Location was relative. The string
    // belongs to the handle, so it is copied into target before the next reset.
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next);
    if (!next) return ex.answer;
    // hop counts from 0: when the tenth request (hop 9) is answered with a redirect, 9 + 1 reaches
    // the limit and no eleventh is sent.
    if (hop + 1 >= MAX_REDIRECTS) throw UpdateError("Zbyt wiele przekierowan: " + url, "TooManyRedirects");
    target = next;
  }
}

}  // namespace update
