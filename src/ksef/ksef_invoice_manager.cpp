/*
 * Sends authorised requests to KSeF and turns the answers into either a value or nullopt plus a
 * record of what went wrong. A query goes through call(), which attaches the token and handles a
 * refusal, then track(), which fills the public last-status fields, then a pause. Those fields are
 * shared by the whole object and describe the latest tracked answer, so a caller must read them
 * before making another call.
 */
#include "ksef/ksef_invoice_manager.h"

#include <ctime>

#include "core/text.h"
#include "ksef/ksef_error.h"
#include "ksef/ksef_json.h"
#include "ksef/ksef_settings.h"
#include "ksef/ksef_text.h"

namespace ksef {
namespace {

constexpr std::chrono::milliseconds PAUSE_AFTER_CALL{500};

// The local calendar date `days_back` days before `now`, as YYYY-MM-DD.
std::string local_date(std::chrono::system_clock::time_point now, int days_back) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(now - std::chrono::hours(24 * days_back));
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &tm);
  return buffer;
}

// KSeF v2 calls the fourth subject type SubjectAuthorized; the program keeps "Subject4".
std::string wire_subject_type(const std::string& subject_type) {
  return subject_type == "Subject4" ? "SubjectAuthorized" : subject_type;
}

// The text with every occurrence of `secret` masked: an answer that echoes the request must not
// carry the token into a log.
std::string without_secret(std::string text, const std::string& secret) {
  // An empty secret would match at position 0 without end, so it leaves here.
  if (secret.empty()) return text;
  // The search resumes after the three asterisks just written, so the mask itself is never
  // searched again and the loop ends even for a secret made of asterisks.
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) text.replace(at, secret.size(), "***");
  return text;
}

}  // namespace

KsefInvoiceManager::KsefInvoiceManager(std::string api_url, std::string access_token, std::string nip,
                                       core::Clock& clock)
    : KsefInvoiceManager(std::move(api_url), nullptr, std::move(access_token), std::move(nip), clock) {}

KsefInvoiceManager::KsefInvoiceManager(std::string api_url, std::shared_ptr<KsefTokens> tokens, std::string nip,
                                       core::Clock& clock)
    : KsefInvoiceManager(std::move(api_url), std::move(tokens), "", std::move(nip), clock) {}

// The other two constructors delegate here, one with null `tokens`, the other with an empty access
// token. Members are initialised in the order the class declares them, so access_token_ tests
// `tokens` before tokens_ moves it away; declaring tokens_ first would make that test see null.
KsefInvoiceManager::KsefInvoiceManager(std::string api_url, std::shared_ptr<KsefTokens> tokens, std::string access_token,
                                       std::string nip, core::Clock& clock)
    : api_url(std::move(api_url)),
      nip(std::move(nip)),
      access_token_(tokens ? "" : std::move(access_token)),
      tokens_(std::move(tokens)),
      clock_(clock) {}

std::vector<std::string> KsefInvoiceManager::_build_headers() const {
  return {"Authorization: Bearer " + access_token_, "Content-Type: application/json"};
}

HttpResponse KsefInvoiceManager::call(const std::string& method, const std::string& path, const std::string& body,
                                      Headers headers, size_t max_body_bytes,
                                      const std::vector<std::string>& extra_headers) {
  HttpRequest request;
  request.max_body_bytes = max_body_bytes;
  request.method = method;
  request.url = api_url + path;
  request.body = body;
  request.timeout_seconds = HTTP_TIMEOUT;
  // Run again for a repeat, this asks tokens_ for the token and rebuilds the headers each time, so
  // the second request carries the renewed token. access_token_ keeps the token last sent, which
  // the renewal and the masking in track() both rely on.
  auto send = [&] {
    if (tokens_) access_token_ = tokens_->access_token();
    request.headers = headers == Headers::Standard ? _build_headers()
                                                   : std::vector<std::string>{"Authorization: Bearer " + access_token_};
    request.headers.insert(request.headers.end(), extra_headers.begin(), extra_headers.end());
    return http_.perform(request);
  };
  HttpResponse response = send();
  // A bare token skips this, and its 401 goes back to the caller as it is. With a login, a second
  // 401 straight after a renewal marks the login as lost instead of trying again.
  if (response.status == 401 && tokens_ && tokens_->renew_after_refusal(access_token_)) {
    response = send();
    if (response.status == 401) tokens_->mark_lost();
  }
  return response;
}

std::optional<KsefParsedError> KsefInvoiceManager::track(const HttpResponse& response, long success) {
  last_status_code = static_cast<int>(response.status);
  last_answer_at = clock_.now();
  // Cleared before the status is examined, so a success leaves no wait or message from an earlier
  // failure.
  last_rate_limit_seconds = 0;
  last_rate_limit_message.clear();
  last_error_reason.clear();
  if (response.status == success) return std::nullopt;
  KsefParsedError error = _parse_ksef_error_payload(response);
  last_rate_limit_seconds = error.retry_after;
  last_rate_limit_message = error.message;
  last_error_reason = without_secret(error.reason, access_token_);
  return error;
}

// `prefix` must end with an opening parenthesis: "Query (" with status 403 gives "Query (403): "
// and then the message.
void KsefInvoiceManager::expect(const HttpResponse& response, long success, const std::string& prefix) {
  if (auto error = track(response, success)) {
    throw KsefError(prefix + std::to_string(response.status) + "): " + error->message,
                    static_cast<int>(response.status), error->retry_after);
  }
}

void KsefInvoiceManager::pause_after_call() { clock_.sleep_for(PAUSE_AFTER_CALL); }

std::optional<nlohmann::json> KsefInvoiceManager::get_invoices_metadata(std::optional<std::string> date_from,
                                                                        std::optional<std::string> date_to,
                                                                        int page_size, int page_offset,
                                                                        const std::string& subject_type) {
  // If just one date is given it is replaced as well. On 31 January the range runs from 1 January
  // 00:00:00 to 31 January 23:59:59.
  if (!date_from || !date_to) {
    auto now = clock_.now();
    date_to = local_date(now, 0) + "T23:59:59+00:00";
    date_from = local_date(now, 30) + "T00:00:00+00:00";
  }
  nlohmann::json body = {
      {"subjectType", wire_subject_type(subject_type)},
      {"dateRange", {{"dateType", "PermanentStorage"}, {"from", *date_from}, {"to", *date_to}}},
  };
  std::string path = "/invoices/query/metadata?pageSize=" + std::to_string(page_size) +
                     "&pageOffset=" + std::to_string(page_offset) + "&sortOrder=Asc";
  HttpResponse response = call("POST", path, body.dump());
  // Tracked before the pause, so that last_answer_at holds the time of the answer and not the end
  // of the wait.
  auto error = track(response, 200);
  pause_after_call();
  if (error) return std::nullopt;
  // One object with bytes that are not UTF-8 (a seller's name from a legacy system) must not
  // make the whole page, and with it every later run, unreadable.
  return parse_json_answer(core::replace_invalid_utf8(response.body));
}

std::optional<std::string> KsefInvoiceManager::get_invoice_by_ksef_number(const std::string& ksef_number,
                                                                          size_t max_bytes) {
  HttpResponse response;
  last_document_too_large = false;
  try {
    // Other errors thrown by the request, such as a time-out, pass through to the caller, skipping
    // the pause and leaving the last-status fields from the previous call.
    response = call("GET", "/invoices/ksef/" + url_path_segment(ksef_number), "", Headers::Standard, max_bytes);
  } catch (const HttpBodyTooLarge&) {
    // The transfer stopped at the bound: nothing of the document is kept.
    last_document_too_large = true;
    // No status is known for a stopped transfer, so the field becomes empty and
    // last_document_too_large tells this nullopt from a refused request.
    last_status_code.reset();
    last_rate_limit_seconds = 0;
    last_rate_limit_message.clear();
    last_error_reason.clear();
    pause_after_call();
    return std::nullopt;
  }
  auto error = track(response, 200);
  pause_after_call();
  if (error) return std::nullopt;
  // A member of a local object is not moved implicitly on return; without std::move the whole
  // document would be copied.
  return std::move(response.body);
}

}  // namespace ksef
