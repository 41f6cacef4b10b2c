#include "fake_ksef.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <stdexcept>

#include "core/base64.h"
#include "fake_crypto.h"
#include "fake_dates.h"
#include "fake_invoice_rules.h"
#include "fake_state.h"

namespace fake_ksef {

// Each thread has its own generator, seeded once, so parallel callers need no lock.
std::string random_hex(size_t length) {
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < length; ++i) out += digits[engine() % 16];
  return out;
}

namespace {

// Gives the UTC date with its dashes, such as 2024-05-07; the two callers below strip them.
std::string today_compact() { return format_iso_ms(now_ms()).substr(0, 10); }

}  // namespace

// For a two-letter kind the result has 36 characters: 8 for the date, 2, 10, 10 and 2, plus four
// dashes. The random parts keep the references apart, as they serve as keys of the state's maps.
std::string reference(const char* kind) {
  std::string date = today_compact();
  date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
  return date + "-" + kind + "-" + random_hex(10) + "-" + random_hex(10) + "-" + random_hex(2);
}

// KSeF number: NIP-YYYYMMDD-12 hex digits-CRC-8 (poly 0x07) of the first 32 characters.
std::string ksef_number_for(const std::string& nip) {
  std::string date = today_compact();
  date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
  // A NIP of 10 digits gives 10 + 1 + 8 + 1 + 12 = 32 characters, the part that the checksum
  // covers.
  std::string head = nip + "-" + date + "-" + random_hex(12);
  unsigned char crc = 0;
  for (unsigned char c : head) {
    crc ^= c;
    // One shift per bit, reduced by the polynomial when the top bit falls out: 0x80 shifts to
    // 0x100, and 0x100 ^ 0x07 cut to a byte is 0x07.
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<unsigned char>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
  }
  char tail[4];
  std::snprintf(tail, sizeof tail, "%02X", crc);
  return head + "-" + tail;
}

std::string lower(std::string text) {
  // The unsigned char parameter matters, since tolower is undefined for the negative values that
  // UTF-8 bytes have as plain char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Empty text stands for a missing header as well as for another scheme, so callers must not let an
// empty token match. The prefix is compared with its exact case.
std::string bearer_of(const httplib::Request& req) {
  std::string value = req.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  return value.rfind(prefix, 0) == 0 ? value.substr(prefix.size()) : std::string();
}

json problem(int status, const std::string& title, const std::string& detail) {
  return {{"title", title}, {"status", status}, {"detail", detail}, {"timestamp", format_iso_ms(now_ms())},
          {"traceId", random_hex(16)}};
}


namespace {

// Read in both directions by the two functions below. An endpoint without a row here is named
// "unknown" and cannot be looked up by name.
const std::pair<Endpoint, const char*> ENDPOINT_NAMES[] = {
    {Endpoint::Challenge, "challenge"},         {Endpoint::Certificates, "certificates"},
    {Endpoint::KsefToken, "ksef-token"},        {Endpoint::AuthStatus, "auth-status"},
    {Endpoint::Redeem, "redeem"},               {Endpoint::QueryMetadata, "metadata"},
    {Endpoint::Download, "download"},           {Endpoint::SessionOpen, "session-open"},
    {Endpoint::SessionSend, "session-send"},    {Endpoint::SessionClose, "session-close"},
    {Endpoint::SessionStatus, "session-status"}, {Endpoint::InvoiceStatus, "invoice-status"},
    {Endpoint::Upo, "upo"},                     {Endpoint::Refresh, "refresh"},
    {Endpoint::Export, "export"},               {Endpoint::ExportStatus, "export-status"},
    {Endpoint::ExportPart, "export-part"},      {Endpoint::SessionInvoices, "session-invoices"},
    {Endpoint::UpoByKsefNumber, "upo-ksef"},
};

}  // namespace

std::optional<Endpoint> endpoint_named(const std::string& name) {
  for (const auto& [endpoint, text] : ENDPOINT_NAMES) {
    if (name == text) return endpoint;
  }
  return std::nullopt;
}

std::string endpoint_name(Endpoint endpoint) {
  for (const auto& [e, text] : ENDPOINT_NAMES) {
    if (e == endpoint) return text;
  }
  return "unknown";
}

FakeResponse FakeResponse::json(int status, const nlohmann::json& body) {
  return FakeResponse{status, body.dump(), "application/json", {}};
}

// Without retry_after the header is left out, which lets a test check how the client waits when it
// gets no hint.
FakeResponse FakeResponse::too_many_requests(std::optional<int> retry_after, const std::string& description,
                                             const std::vector<std::string>& details) {
  FakeResponse response = json(429, {{"status", {{"code", 429}, {"description", description}, {"details", details}}}});
  if (retry_after) response.headers.emplace("Retry-After", std::to_string(*retry_after));
  return response;
}

FakeResponse FakeResponse::unauthorized() {
  FakeResponse response = json(401, problem(401, "Unauthorized", "Brak autoryzacji lub token wygasł."));
  // Replaces the type that json() has just set, since this body has the problem-details form.
  response.content_type = "application/problem+json";
  return response;
}

// The HTTP status is 400 whatever the code; clients tell the cases apart by exceptionCode in the
// body.
FakeResponse FakeResponse::bad_request(int code, const std::string& description) {
  return json(400, {{"exception",
                     {{"exceptionDetailList", json::array({{{"exceptionCode", code},
                                                            {"exceptionDescription", description},
                                                            {"details", json::array()}}})},
                      {"referenceNumber", reference("EX")},
                      {"serviceCode", random_hex(20)},
                      {"serviceCtx", "srvFAKE"},
                      {"serviceName", "fake-ksef"},
                      {"timestamp", format_iso_ms(now_ms())}}}});
}


// Each captured group stops at a slash, so a pattern fits just one number of path segments. That
// keeps "/sessions/X/invoices/Y/upo" apart from "/sessions/X/invoices/ksef/N/upo". Keep this when
// adding a route, or two patterns may fit the same path.
void FakeKsef::State::install_routes() {
  route("POST", "/auth/challenge", Endpoint::Challenge, [this](const httplib::Request& req) {
    int64_t ms = now_ms();
    std::string challenge = reference("CR");
    // The time is kept with the challenge because the client must append these same milliseconds
    // to its token; ksef_token_auth compares them.
    challenges[challenge] = ms;
    return FakeResponse::json(200, {{"challenge", challenge}, {"timestamp", format_iso_ms(ms)},
                                    {"timestampMs", ms}, {"clientIp", req.remote_addr}});
  });
  route("GET", "/security/public-key-certificates", Endpoint::Certificates, [this](const httplib::Request&) {
    json list = json::array();
    int64_t now = now_ms();
    for (size_t i = 0; i < certificate_usages.size(); ++i) {
      // The position in certificate_usages is also the index of the key pair, so what a client
      // encrypts with certificate i needs private key i.
      const KeyPair& pair = shared_key_pair(i);
      list.push_back({{"certificate", core::base64_encode(pair.certificate_der)},
                      {"certificateId", core::base64_encode(sha256_bytes(pair.certificate_der))},
                      {"publicKeyId", core::base64_encode(sha256_bytes(pair.public_key_der))},
                      {"validFrom", format_iso_ms(now - 86400000LL * 180)},
                      {"validTo", format_iso_ms(now + 86400000LL * 365)},
                      {"usage", certificate_usages[i]}});
    }
    return FakeResponse::json(200, list);
  });
  route("POST", "/auth/ksef-token", Endpoint::KsefToken, [this](const httplib::Request& req) { return ksef_token_auth(req); });
  route("POST", "/auth/token/redeem", Endpoint::Redeem, [this](const httplib::Request& req) { return redeem(req); });
  route("POST", "/auth/token/refresh", Endpoint::Refresh, [this](const httplib::Request& req) { return refresh(req); });
  route("POST", "/invoices/exports", Endpoint::Export, [this](const httplib::Request& req) { return start_export(req); });
  route("GET", R"(/invoices/exports/([^/]+))", Endpoint::ExportStatus,
        [this](const httplib::Request& req) { return export_status(req); });
  route("GET", R"(/storage/([^/]+)/(\d+))", Endpoint::ExportPart,
        [this](const httplib::Request& req) { return export_part(req); }, false);
  route("GET", R"(/auth/([^/]+))", Endpoint::AuthStatus, [this](const httplib::Request& req) { return auth_status(req); });
  route("POST", "/invoices/query/metadata", Endpoint::QueryMetadata,
        [this](const httplib::Request& req) { return query_metadata(req); });
  route("GET", R"(/invoices/ksef/([^/]+))", Endpoint::Download, [this](const httplib::Request& req) {
    if (!authorised(req)) return FakeResponse::unauthorized();
    std::string number = req.matches[1];
    // A linear search whose first hit wins, so if a number was added for several subjects, the
    // earliest entry is served.
    for (const auto& invoice : invoices) {
      if (invoice.metadata.value("ksefNumber", "") == number) {
        FakeResponse answer{200, invoice.xml, "application/xml", {}};
        answer.headers.emplace("x-ms-meta-hash", core::base64_encode(sha256_bytes(invoice.xml)));
        return answer;
      }
    }
    return FakeResponse::bad_request(21164, "Faktura o podanym identyfikatorze nie istnieje.");
  });
  route("POST", "/sessions/online", Endpoint::SessionOpen, [this](const httplib::Request& req) { return session_open(req); });
  route("POST", R"(/sessions/online/([^/]+)/invoices)", Endpoint::SessionSend,
        [this](const httplib::Request& req) { return session_send(req); });
  route("POST", R"(/sessions/online/([^/]+)/close)", Endpoint::SessionClose, [this](const httplib::Request& req) {
    if (!authorised(req)) return FakeResponse::unauthorized();
    auto it = sessions.find(req.matches[1]);
    if (it == sessions.end()) return FakeResponse::bad_request(21173, "Brak sesji o wskazanym numerze referencyjnym.");
    // Closing twice is refused, and session_send refuses a closed session with the same code.
    if (it->second.closed) return FakeResponse::bad_request(21180, "Status sesji nie pozwala na wykonanie operacji.");
    it->second.closed = true;
    return FakeResponse{204, "", "application/json", {}};
  });
  route("GET", R"(/sessions/([^/]+)/invoices/([^/]+)/upo)", Endpoint::Upo, [this](const httplib::Request& req) { return upo(req); });
  route("GET", R"(/sessions/([^/]+)/invoices/ksef/([^/]+)/upo)", Endpoint::UpoByKsefNumber,
        [this](const httplib::Request& req) { return upo_by_ksef_number(req); });
  route("GET", R"(/sessions/([^/]+)/invoices)", Endpoint::SessionInvoices,
        [this](const httplib::Request& req) { return session_invoices(req); });
  route("GET", R"(/sessions/([^/]+)/invoices/([^/]+))", Endpoint::InvoiceStatus,
        [this](const httplib::Request& req) { return invoice_status(req); });
  route("GET", R"(/sessions/([^/]+))", Endpoint::SessionStatus, [this](const httplib::Request& req) {
    if (!authorised(req)) return FakeResponse::unauthorized();
    auto it = sessions.find(req.matches[1]);
    if (it == sessions.end()) return FakeResponse::bad_request(21173, "Brak sesji o wskazanym numerze referencyjnym.");
    const Session& session = it->second;
    // The tests run in order of weight. A bad key gives 415 even in an open session, then an open
    // session gives 100, a closed one without invoices 440, and otherwise 200.
    int code = !session.key_ok ? 415 : !session.closed ? 100 : session.invoices.empty() ? 440 : 200;
    // accepted is set in decide, so an invoice without a verdict is not counted here. With three
    // sent and two accepted the answer shows 2 and 1.
    int ok = static_cast<int>(std::count_if(session.invoices.begin(), session.invoices.end(),
                                            [](const auto& entry) { return entry.second.accepted; }));
    return FakeResponse::json(200, {{"status", {{"code", code}, {"description", code == 100 ? "Sesja otwarta" : "Sesja"}}},
                                    {"dateCreated", format_iso_ms(session.created_ms)},
                                    {"dateUpdated", format_iso_ms(now_ms())},
                                    {"validUntil", format_iso_ms(session.created_ms + 12 * 3600000LL)},
                                    {"invoiceCount", session.invoices.size()},
                                    {"successfulInvoiceCount", ok},
                                    {"failedInvoiceCount", static_cast<int>(session.invoices.size()) - ok}});
  });
}

// Checks a token submission but does not reveal the result here. Whatever the token is worth, the
// client gets a reference and an authentication token, and auth_status gives the outcome after the
// pending polls. A body without the needed fields or with an unknown challenge is refused at once.
FakeResponse FakeKsef::State::ksef_token_auth(const httplib::Request& req) {
  json body = json::parse(req.body, nullptr, false);
  if (!body.is_object() || !body.contains("challenge") || !body.contains("encryptedToken") ||
      !body.contains("contextIdentifier")) {
    return FakeResponse::bad_request(21405, "Błąd walidacji danych wejściowych.");
  }
  auto challenge = challenges.find(body["challenge"].get<std::string>());
  if (challenge == challenges.end()) return FakeResponse::bad_request(21111, "Nieprawidłowe wyzwanie autoryzacyjne.");
  AuthOperation operation;
  operation.auth_token = "fake-auth." + random_hex(32);
  auto plain = decrypt_for("KsefTokenEncryption", body["encryptedToken"].get<std::string>());
  // When nothing decrypts, token_valid keeps its initial value and nothing is recorded for the
  // test.
  if (plain) {
    decrypted_tokens.push_back(plain->first);
    // Pushed together with the plain text above, so entry n of both lists belongs to the same
    // submission.
    token_certificate_indexes.push_back(plain->second);
    std::string suffix = "|" + std::to_string(challenge->second);
    const std::string& text = plain->first;
    // The plain text must be "token|milliseconds" with the challenge's own time, and the token
    // must not be empty. For a challenge at 1700000000000 the text "abc|1700000000000" yields
    // "abc".
    bool form_ok = text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
    std::string token = form_ok ? text.substr(0, text.size() - suffix.size()) : "";
    std::string context = body["contextIdentifier"].value("value", "");
    // Credentials that were not set are not compared, so a fake without them accepts a well-formed
    // token for whatever context.
    operation.token_valid = form_ok && (!ksef_token || token == *ksef_token) && (!nip || context == *nip);
  }
  // The iterator is dead after this, so the time it holds had to be used above.
  challenges.erase(challenge);  // a challenge serves one submission
  std::string ref = reference("AU");
  auth_operations[ref] = operation;
  // The status is configurable, so a test can try the client with another success code.
  return FakeResponse::json(ksef_token_status,
                            {{"referenceNumber", ref},
                             {"authenticationToken", {{"token", operation.auth_token},
                                                      {"validUntil", format_iso_ms(now_ms() + 900000)}}}});
}

FakeResponse FakeKsef::State::auth_status(const httplib::Request& req) {
  auto it = auth_operations.find(req.matches[1]);
  if (it == auth_operations.end()) return FakeResponse::bad_request(21304, "Brak operacji uwierzytelnienia.");
  AuthOperation& operation = it->second;
  // Authorisation here is the token of this very operation, not an access token.
  if (bearer_of(req) != operation.auth_token) return FakeResponse::unauthorized();
  json status;
  // The counter rises with each call: with 2 pending polls, the first two answer 100 and the third
  // gives the result.
  if (operation.polls++ < auth_pending_polls) {
    status = {{"code", 100}, {"description", "Uwierzytelnianie w toku"}};
  } else if (auth_failure) {
    status = {{"code", auth_failure->first}, {"description", auth_failure->second}};
  } else if (!operation.token_valid) {
    status = {{"code", 450}, {"description", "Uwierzytelnianie zakończone niepowodzeniem z powodu błędnego tokenu"}};
  } else {
    status = {{"code", 200}, {"description", "Uwierzytelnianie zakończone sukcesem"}};
  }
  return FakeResponse::json(200, {{"startDate", format_iso_ms(now_ms())},
                                  {"authenticationMethod", "Token"},
                                  {"authenticationMethodInfo", {{"category", "Token"}, {"code", "token.ksef"}, {"displayName", "Token KSeF"}}},
                                  {"status", status}});
}

// Exchanges a successful operation's authentication token for an access and a refresh token, once.
FakeResponse FakeKsef::State::redeem(const httplib::Request& req) {
  std::string bearer = bearer_of(req);
  // The operation is found by its token, as the request carries no reference. The test for an
  // empty bearer keeps a request without the header from matching.
  auto it = std::find_if(auth_operations.begin(), auth_operations.end(),
                         [&](const auto& entry) { return !bearer.empty() && entry.second.auth_token == bearer; });
  if (it == auth_operations.end()) return FakeResponse::unauthorized();
  AuthOperation& operation = it->second;
  if (operation.redeemed) return FakeResponse::bad_request(21301, "Tokeny zostały już pobrane.");
  // The polls condition demands that the client has seen the final status: with no pending polls,
  // at least one status call must come first.
  if (!operation.token_valid || auth_failure || operation.polls <= auth_pending_polls) {
    return FakeResponse::bad_request(21301, "Uwierzytelnianie nie zostało zakończone sukcesem.");
  }
  operation.redeemed = true;
  auto [access, expires] = new_access_token();
  std::string refresh_token = "fake-refresh." + random_hex(32);
  // Stored without an end date; validUntil in the answer is information for the client and is not
  // checked by refresh.
  refresh_tokens.insert(refresh_token);
  return FakeResponse::json(200, {{"accessToken", {{"token", access}, {"validUntil", format_iso_ms(expires)}}},
                                  {"refreshToken", {{"token", refresh_token},
                                                    {"validUntil", format_iso_ms(now_ms() + 7 * 86400000LL)}}}});
}

// The refresh token stays in the set, so it can be used again, and the answer brings just a new
// access token.
FakeResponse FakeKsef::State::refresh(const httplib::Request& req) {
  if (!refresh_tokens.count(bearer_of(req))) return FakeResponse::unauthorized();
  auto [access, expires] = new_access_token();
  return FakeResponse::json(200, {{"accessToken", {{"token", access}, {"validUntil", format_iso_ms(expires)}}}});
}

bool FakeKsef::State::authorised(const httplib::Request& req) const {
  auto it = access_tokens.find(bearer_of(req));
  // An expiry of 0 marks a token without end, as issue_access_token makes it; other values are
  // compared with the clock. An unknown or empty bearer is not in the map.
  return it != access_tokens.end() && (it->second == 0 || now_ms() < it->second);
}

// Takes no lock, because the handlers call it as well; issue_login locks before calling.
std::pair<std::string, int64_t> FakeKsef::State::new_access_token() {
  std::string token = "fake-access." + random_hex(32);
  int64_t expires = now_ms() + access_token_lifetime_ms;
  access_tokens[token] = expires;
  return {token, expires};
}

// Applies sliding windows of a second, a minute and an hour to one endpoint. It returns nullopt
// and counts the call when there is room, or a ready 429 with the waiting time. An endpoint
// without an entry is not limited.
std::optional<FakeResponse> FakeKsef::State::over_limit(Endpoint endpoint) {
  auto found = rate_limits.find(endpoint);
  if (found == rate_limits.end()) return std::nullopt;
  RateLimit& limit = found->second;
  // The replaceable clock lets a test move through an hour without waiting. It must not run
  // backwards, since the searches below need the calls in ascending order.
  const int64_t now = limits_clock ? limits_clock() : now_ms();
  while (!limit.calls.empty() && limit.calls.front() <= now - 3600000) limit.calls.pop_front();
  // The wait is until the oldest call of the window that is full drops out of it.
  const std::pair<int, int64_t> windows[] = {{limit.per_second, 1000}, {limit.per_minute, 60000}, {limit.per_hour, 3600000}};
  int64_t wait_ms = 0;
  std::string text;
  for (const auto& [count, length] : windows) {
    // A count of 0 or less means that this window has no limit.
    if (count <= 0) continue;
    // Finds the first call later than now - length, so a call exactly one window old no longer
    // counts.
    auto first = std::lower_bound(limit.calls.begin(), limit.calls.end(), now - length + 1);
    auto in_window = limit.calls.end() - first;
    if (in_window < count) continue;
    // The count-th newest call has to leave before there is room. With 2 per second, calls at 100
    // and 400 and now at 500, that is the call at 100: free at 1100, a wait of 600 ms.
    int64_t until = *(limit.calls.end() - count) + length;
    // The longest wait wins, since a shorter one would run into the other full window.
    if (until - now > wait_ms) {
      wait_ms = until - now;
      text = "Przekroczono limit " + std::to_string(count) + " żądań na " +
             (length == 1000 ? "sekundę" : length == 60000 ? "minutę" : "godzinę") + ".";
    }
  }
  if (wait_ms == 0) {
    // Just admitted calls are recorded, so a refused call does not prolong the wait.
    limit.calls.push_back(now);
    return std::nullopt;
  }
  // Rounded up, because Retry-After counts whole seconds: 600 ms gives 1 and 1001 ms gives 2.
  // Rounding down would invite a retry that is too early.
  int seconds = static_cast<int>((wait_ms + 999) / 1000);
  return FakeResponse::too_many_requests(seconds, "Too Many Requests",
                                         {text + " Spróbuj ponownie po " + std::to_string(seconds) + " sekundach."});
}

// Answers one page of a subject's invoice metadata. The parameters are checked first, then the
// invoices in the range are collected, sorted, limited to the truncation limit and cut into pages.
FakeResponse FakeKsef::State::query_metadata(const httplib::Request& req) {
  if (!authorised(req)) return FakeResponse::unauthorized();
  auto invalid = [](const std::string& what) { return FakeResponse::bad_request(21405, "Błąd walidacji danych wejściowych: " + what); };
  // atoi gives 0 for text that is no number, which the lower bound of 10 then refuses.
  int page_size = req.has_param("pageSize") ? std::atoi(req.get_param_value("pageSize").c_str()) : 10;
  int page_offset = req.has_param("pageOffset") ? std::atoi(req.get_param_value("pageOffset").c_str()) : 0;
  std::string sort = req.has_param("sortOrder") ? req.get_param_value("sortOrder") : "Asc";
  if (page_size < 10 || page_size > 250) return invalid("pageSize");
  if (page_offset < 0) return invalid("pageOffset");
  if (sort != "Asc" && sort != "Desc") return invalid("sortOrder");
  json body = json::parse(req.body, nullptr, false);
  if (!body.is_object()) return invalid("body");
  static const std::set<std::string> subjects{"Subject1", "Subject2", "Subject3", "SubjectAuthorized"};
  std::string subject = body.value("subjectType", "");
  if (!subjects.count(subject)) return invalid("subjectType");
  if (!body.contains("dateRange") || !body["dateRange"].is_object()) return invalid("dateRange");
  const json& range = body["dateRange"];
  auto from = parse_iso_ms(range.value("from", ""));
  // A missing "to" means now; one that does not parse is an error.
  auto to = range.contains("to") ? parse_iso_ms(range.value("to", "")) : std::optional<int64_t>(now_ms());
  if (!from || !to) return invalid("dateRange");
  if (*to > plus_three_months(*from)) return invalid("zakres dat nie może przekraczać 3 miesięcy");

  std::vector<const StoredInvoice*> matching;
  for (const auto& invoice : invoices) {
    if (invoice.subject_type == subject && invoice.storage_ms >= *from && invoice.storage_ms <= *to) {
      matching.push_back(&invoice);
    }
  }
  // Equal dates keep their order of adding, so successive pages neither repeat nor skip an invoice
  // while the data stays the same.
  std::stable_sort(matching.begin(), matching.end(),
                   [](const StoredInvoice* a, const StoredInvoice* b) { return a->storage_ms < b->storage_ms; });
  // Reversing comes before the truncation, so with "Desc" the limit keeps the newest invoices.
  if (sort == "Desc") std::reverse(matching.begin(), matching.end());
  // The result set stops at the truncation limit; what is beyond needs a later "from".
  size_t available = std::min(matching.size(), truncation_limit);
  // pageOffset counts pages, not records: offset 2 with size 100 and 250 available gives records
  // 200 to 249. The min makes a page past the end empty.
  size_t begin = std::min(available, static_cast<size_t>(page_offset) * static_cast<size_t>(page_size));
  size_t end = std::min(available, begin + static_cast<size_t>(page_size));
  // Reported on the last available page alone, when invoices beyond the limit remain.
  bool truncated = end == available && matching.size() > truncation_limit;
  json page = json::array();
  for (size_t i = begin; i < end; ++i) page.push_back(matching[i]->metadata);
  // A truncated result also sets hasMore, although no further page exists within the limit; the
  // client has to move its date range.
  json answer = {{"hasMore", end < available || truncated}, {"isTruncated", truncated}, {"invoices", page}};
  if (range.value("dateType", "") == "PermanentStorage") {
    answer["permanentStorageHwmDate"] = hwm_date ? *hwm_date : format_iso_ms(now_ms());
  }
  return FakeResponse::json(200, answer);
}

// Opens a session even if the key or the IV is unusable. The fault is kept as key_ok and shows as
// 415 in the session status, so the client cannot see it from this answer.
FakeResponse FakeKsef::State::session_open(const httplib::Request& req) {
  if (!authorised(req)) return FakeResponse::unauthorized();
  json body = json::parse(req.body, nullptr, false);
  if (!body.is_object() || !body.contains("formCode") || !body.contains("encryption")) {
    return FakeResponse::bad_request(21405, "Błąd walidacji danych wejściowych.");
  }
  Session session;
  session.created_ms = now_ms();
  auto key = decrypt_for("SymmetricKeyEncryption", body["encryption"].value("encryptedSymmetricKey", ""));
  auto iv = core::base64_decode(body["encryption"].value("initializationVector", ""));
  // Recorded before the length is judged, so a test can inspect a wrong key too.
  if (key) decrypted_keys.push_back(key->first);
  // AES-256-CBC needs a key of 32 bytes and an IV of 16; session_send decrypts just when this
  // holds.
  session.key_ok = key && key->first.size() == 32 && iv && iv->size() == 16;
  if (session.key_ok) {
    session.key = key->first;
    session.iv = *iv;
  }
  std::string ref = reference("SO");
  sessions[ref] = session;
  return FakeResponse::json(201, {{"referenceNumber", ref}, {"validUntil", format_iso_ms(session.created_ms + 12 * 3600000LL)}});
}

// Takes one encrypted invoice. Size and hash of the encrypted content are checked first, then
// those of the plain text. An undecryptable content or a schema error is not refused here but kept
// for decide, so the client meets it when polling the invoice status.
FakeResponse FakeKsef::State::session_send(const httplib::Request& req) {
  if (!authorised(req)) return FakeResponse::unauthorized();
  auto it = sessions.find(req.matches[1]);
  if (it == sessions.end()) return FakeResponse::bad_request(21173, "Brak sesji o wskazanym numerze referencyjnym.");
  Session& session = it->second;
  if (session.closed) return FakeResponse::bad_request(21180, "Status sesji nie pozwala na wykonanie operacji.");
  json body = json::parse(req.body, nullptr, false);
  if (!body.is_object()) return FakeResponse::bad_request(21405, "Błąd walidacji danych wejściowych.");
  auto content = core::base64_decode(body.value("encryptedInvoiceContent", ""));
  if (!content) return FakeResponse::bad_request(21405, "Błąd walidacji danych wejściowych.");
  // The default of -1 equals no real size, so a missing field is refused as well.
  if (body.value("encryptedInvoiceSize", -1LL) != static_cast<long long>(content->size())) {
    return FakeResponse::bad_request(21402, "Nieprawidłowy rozmiar pliku.");
  }
  if (body.value("encryptedInvoiceHash", "") != core::base64_encode(sha256_bytes(*content))) {
    return FakeResponse::bad_request(21403, "Nieprawidłowy skrót pliku.");
  }
  SessionInvoice invoice;
  // Numbered from 1 in the order of arrival; refused requests return earlier and use up no number.
  invoice.ordinal = static_cast<int>(session.invoices.size()) + 1;
  invoice.invoice_hash = body.value("invoiceHash", "");
  if (session.key_ok) {
    // If decryption fails, xml stays empty, and decide reads that as code 435.
    if (auto plain = aes256_cbc_decrypt(*content, session.key, session.iv)) {
      bool matches = body.value("invoiceSize", -1LL) == static_cast<long long>(plain->size()) &&
                     body.value("invoiceHash", "") == core::base64_encode(sha256_bytes(*plain));
      if (!matches) return FakeResponse::bad_request(21403, "Skrót lub rozmiar faktury nie zgadza się z treścią.");
      invoice.xml = *plain;
      // The result is stored now and judged later; without a schema check the error text stays
      // empty.
      if (schema_check) invoice.schema_error = schema_check->validate(*plain);
    }
  }
  std::string ref = reference("EE");
  // The test's record is separate from the session's entry and keeps the raw request body along
  // with the decrypted text.
  received_invoices.push_back({it->first, ref, invoice.xml, body});
  session.invoices[ref] = invoice;
  return FakeResponse::json(202, {{"referenceNumber", ref}});
}

// Gives an invoice its final verdict; status_of calls it at most once per invoice. The first
// matching rule wins: decryption, schema, the result forced by the test, issue date, duplicate,
// and otherwise acceptance. Acceptance also stores the invoice, so that later queries, downloads
// and exports find it.
void FakeKsef::State::decide(const std::string& session_ref, SessionInvoice& invoice) {
  const std::string key = duplicate_key(invoice.xml);
  // An empty key means that no identifying field was found, and such documents must not count as
  // duplicates of each other.
  const auto original = key.empty() ? accepted_keys.end() : accepted_keys.find(key);
  if (invoice.xml.empty()) {
    invoice.verdict = {{"code", 435}, {"description", "Błąd odszyfrowania pliku"}};
  } else if (!invoice.schema_error.empty()) {
    invoice.verdict = {{"code", 430}, {"description", "Błąd weryfikacji pliku faktury"}, {"details", {invoice.schema_error}}};
  } else if (invoice_result_code != 200) {
    invoice.verdict = {{"code", invoice_result_code}, {"description", invoice_result_description}};
  } else if (issued_after(invoice.xml, format_iso_ms(now_ms()).substr(0, 10))) {
    invoice.verdict = {{"code", 450},
                       {"description", "Błąd weryfikacji semantyki dokumentu faktury"},
                       {"details", {"Data wystawienia faktury (P_1) nie może być późniejsza niż data jej przyjęcia."}}};
  } else if (original != accepted_keys.end()) {
    invoice.verdict = {{"code", 440},
                       {"description", "Duplikat faktury"},
                       {"details", {"Duplikat faktury. Faktura o numerze KSeF: " + original->second.first +
                                    " została już prawidłowo przesłana do systemu w sesji: " + original->second.second}},
                       {"extensions", {{"originalSessionReferenceNumber", original->second.second},
                                       {"originalKsefNumber", original->second.first}}}};
  } else {
    invoice.accepted = true;
    std::string seller = seller_nip(invoice.xml);
    // A document without a seller NIP takes the NIP of the credentials, or a fixed one, since the
    // KSeF number begins with it.
    if (seller.empty()) seller = nip.value_or("1111111111");
    invoice.ksef_number = ksef_number_for(seller);
    invoice.upo = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Potwierdzenie xmlns=\"http://upo.schematy.mf.gov.pl/KSeF/v4-3\">"
                  "<NumerKSeFDokumentu>" + invoice.ksef_number + "</NumerKSeFDokumentu></Potwierdzenie>\n";
    int64_t stored = now_ms();
    // Filed under the seller's subject type with the present time, so a query for "Subject1" over
    // a range that includes now returns it.
    invoices.push_back({{{"ksefNumber", invoice.ksef_number}, {"permanentStorageDate", format_iso_ms(stored)},
                         {"seller", {{"nip", seller}}}},
                        invoice.xml, "Subject1", stored});
    // Remembered on acceptance alone, so a rejected invoice may be sent again with the same
    // number. The session reference is kept for the answer to a later duplicate.
    if (!key.empty()) accepted_keys[key] = {invoice.ksef_number, session_ref};
    invoice.verdict = {{"code", 200}, {"description", invoice_result_description}};
  }
}

// Returns the verdict or a pending status. With poll set, the call counts: after
// invoice_pending_polls pending answers the next one calls decide. With 2 pending polls the third
// call decides. Once there, the verdict no longer changes.
json FakeKsef::State::status_of(const std::string& session_ref, SessionInvoice& invoice, bool poll) {
  if (!invoice.verdict.is_null()) return invoice.verdict;
  // The test of poll must come first, so that a mere listing leaves the counter alone.
  if (!poll || invoice.polls++ < invoice_pending_polls) {
    return {{"code", invoice_pending_code}, {"description", "Trwa przetwarzanie"}};
  }
  decide(session_ref, invoice);
  return invoice.verdict;
}

json FakeKsef::State::invoice_answer(const std::string& ref, const SessionInvoice& invoice, const json& status) const {
  json answer = {{"ordinalNumber", invoice.ordinal}, {"referenceNumber", ref}, {"invoiceHash", invoice.invoice_hash},
                 {"invoicingDate", format_iso_ms(now_ms())}, {"status", status}};
  // Present just for accepted invoices, so its presence tells the client that a number was
  // assigned.
  if (invoice.accepted) answer["ksefNumber"] = invoice.ksef_number;
  return answer;
}

FakeResponse FakeKsef::State::invoice_status(const httplib::Request& req) {
  if (!authorised(req)) return FakeResponse::unauthorized();
  auto session = sessions.find(req.matches[1]);
  if (session == sessions.end()) return FakeResponse::bad_request(21173, "Brak sesji o wskazanym numerze referencyjnym.");
  auto found = session->second.invoices.find(req.matches[2]);
  if (found == session->second.invoices.end()) return FakeResponse::bad_request(21405, "Brak faktury w sesji.");
  // Must run before invoice_answer is built, since it may call decide, which sets accepted and the
  // KSeF number that the answer includes.
  const json status = status_of(session->first, found->second, true);
  return FakeResponse::json(200, invoice_answer(found->first, found->second, status));
}

// Lists the invoices of a session without advancing them: poll is false, so an undecided invoice
// stays pending however often it is listed.
FakeResponse FakeKsef::State::session_invoices(const httplib::Request& req) {
  if (!authorised(req)) return FakeResponse::unauthorized();
  auto session = sessions.find(req.matches[1]);
  if (session == sessions.end()) return FakeResponse::bad_request(21173, "Brak sesji o wskazanym numerze referencyjnym.");
  json list = json::array();
  for (auto& [ref, invoice] : session->second.invoices)
    list.push_back(invoice_answer(ref, invoice, status_of(session->first, invoice, false)));
  // Puts the list in the order of sending, whatever order the container has by its random
  // references.
  std::sort(list.begin(), list.end(), [](const json& a, const json& b) { return a["ordinalNumber"] < b["ordinalNumber"]; });
  return FakeResponse::json(200, {{"invoices", list}});
}

FakeResponse FakeKsef::State::upo_answer(const std::string& upo) const {
  FakeResponse answer{200, upo, "application/xml", {}};
  // The header can be switched off, so a test can see how the client copes without a hash.
  if (upo_hash_header) answer.headers.emplace("x-ms-meta-hash", core::base64_encode(sha256_bytes(upo)));
  return answer;
}

// An unknown session, an unknown invoice and one not accepted give the same answer. The receipt
// exists from the moment decide accepts the invoice, so the client has to poll the status first.
FakeResponse FakeKsef::State::upo(const httplib::Request& req) {
  if (!authorised(req)) return FakeResponse::unauthorized();
  auto session = sessions.find(req.matches[1]);
  if (session != sessions.end()) {
    auto found = session->second.invoices.find(req.matches[2]);
    if (found != session->second.invoices.end() && found->second.accepted) return upo_answer(found->second.upo);
  }
  return FakeResponse::bad_request(21178, "Nie znaleziono UPO dla podanych kryteriów.");
}

// Finds the same receipt by KSeF number; the number must belong to an invoice of the named
// session.
FakeResponse FakeKsef::State::upo_by_ksef_number(const httplib::Request& req) {
  if (!authorised(req)) return FakeResponse::unauthorized();
  auto session = sessions.find(req.matches[1]);
  if (session != sessions.end()) {
    for (const auto& [ref, invoice] : session->second.invoices)
      if (invoice.accepted && invoice.ksef_number == req.matches[2].str()) return upo_answer(invoice.upo);
  }
  return FakeResponse::bad_request(21178, "Nie znaleziono UPO dla podanych kryteriów.");
}

// Binds first and listens afterwards, so the port is known before the thread starts. Port 0 lets
// the system choose a free one, which allows several fakes side by side. On return the server is
// running, and a client can connect at once.
FakeKsef::FakeKsef(int port) : state_(std::make_unique<State>()) {
  state_->install_routes();
  state_->server.new_task_queue = [] { return new httplib::ThreadPool(8); };
  // An idle connection is dropped after a second, so it does not hold one of the eight workers for
  // long.
  state_->server.set_keep_alive_timeout(1);
  state_->server.set_tcp_nodelay(true);  // answers go out at once, not after a delayed ACK
  if (port == 0) {
    port_ = state_->server.bind_to_any_port("127.0.0.1");
  } else if (state_->server.bind_to_port("127.0.0.1", port)) {
    port_ = port;
  } else {
    port_ = -1;
  }
  // Covers the failure value of either way of binding. It is thrown before the thread starts,
  // because the destructor does not run for an object whose constructor failed.
  if (port_ <= 0) throw std::runtime_error("fake KSeF: cannot listen on 127.0.0.1");
  state_->thread = std::thread([this] { state_->server.listen_after_bind(); });
  while (!state_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeKsef::~FakeKsef() {
  // Makes listen_after_bind return. The join must follow before state_ is destroyed, as the thread
  // still uses the server in it.
  state_->server.stop();
  if (state_->thread.joinable()) state_->thread.join();
}

std::string FakeKsef::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + BASE; }

// Until this is called, token and NIP are not compared. The NIP also stands in for a missing
// seller NIP in decide.
void FakeKsef::set_credentials(const std::string& nip, const std::string& ksef_token) {
  std::lock_guard guard(state_->lock);
  state_->nip = nip;
  state_->ksef_token = ksef_token;
}

void FakeKsef::set_certificates(const std::vector<std::vector<std::string>>& usages) {
  // Generates the keys before taking the lock, so that slow RSA generation does not hold up code
  // waiting for it.
  for (size_t i = 0; i < usages.size(); ++i) shared_key_pair(i);
  std::lock_guard guard(state_->lock);
  state_->certificate_usages = usages;
}

// Adds an invoice as if KSeF had stored it already. The date in the metadata decides which ranges
// find it, so one that is missing or does not parse throws.
void FakeKsef::add_invoice(const nlohmann::json& metadata, const std::string& xml, const std::string& subject_type) {
  auto stored = parse_iso_ms(metadata.value("permanentStorageDate", ""));
  if (!stored) throw std::invalid_argument("fake KSeF: invoice metadata needs permanentStorageDate");
  json listed = metadata;
  // KSeF always gives the hash of the invoice's file.
  if (!listed.contains("invoiceHash")) listed["invoiceHash"] = core::base64_encode(sha256_bytes(xml));
  std::lock_guard guard(state_->lock);
  state_->invoices.push_back({std::move(listed), xml, subject_type, *stored});
}

void FakeKsef::load_invoices_file(const std::filesystem::path& file) {
  std::ifstream in(file);
  json list = json::parse(in);
  for (const auto& entry : list) {
    // "metadata" is required and throws when absent; the other two have defaults. Each entry is
    // added under its own lock, so those before a faulty one remain.
    add_invoice(entry.at("metadata"), entry.value("xml", ""), entry.value("subject_type", "Subject1"));
  }
}

std::string FakeKsef::issue_access_token() {
  std::lock_guard guard(state_->lock);
  std::string token = "fake-access." + random_hex(32);
  // The 0 means no expiry in authorised, so tests not concerned with login can use this token at
  // will.
  state_->access_tokens[token] = 0;
  return token;
}

// Produces what redeem would answer, without the challenge and the polls, and registers both
// tokens so that refresh works too.
nlohmann::json FakeKsef::issue_login() {
  std::lock_guard guard(state_->lock);
  auto [access, expires] = state_->new_access_token();
  std::string refresh_token = "fake-refresh." + random_hex(32);
  state_->refresh_tokens.insert(refresh_token);
  return {{"accessToken", {{"token", access}, {"validUntil", format_iso_ms(expires)}}},
          {"refreshToken", {{"token", refresh_token}, {"validUntil", format_iso_ms(now_ms() + 7 * 86400000LL)}}}};
}

// Applies to tokens issued from now on; the expiry of existing ones is already fixed.
void FakeKsef::set_access_token_lifetime(std::chrono::milliseconds lifetime) {
  std::lock_guard guard(state_->lock);
  state_->access_token_lifetime_ms = lifetime.count();
}

void FakeKsef::expire_access_tokens() {
  std::lock_guard guard(state_->lock);
  // One millisecond after 1970 is long past, while 0 would mean a token without end. Refresh
  // tokens are untouched, so the client can recover by refreshing.
  for (auto& [token, expires] : state_->access_tokens) expires = 1;
}

// Together with expire_access_tokens this forces the client into a full login.
void FakeKsef::revoke_refresh_tokens() {
  std::lock_guard guard(state_->lock);
  state_->refresh_tokens.clear();
}

void FakeKsef::revoke_access_tokens() {
  std::lock_guard guard(state_->lock);
  state_->access_tokens.clear();
}

// Responses for one endpoint are queued in the order of the calls.
void FakeKsef::script(Endpoint endpoint, FakeResponse response) {
  std::lock_guard guard(state_->lock);
  state_->scripted[endpoint].push_back(std::move(response));
}

namespace {
// Returns f's result by value, so the getters below hand out copies made under the lock, which
// stay valid while requests go on.
template <class F>
auto locked(FakeKsef::State& state, F f) {
  std::lock_guard guard(state.lock);
  return f(state);
}
}  // namespace

void FakeKsef::set_ksef_token_status(int status) { locked(*state_, [&](State& s) { s.ksef_token_status = status; }); }
void FakeKsef::set_auth_pending_polls(int count) { locked(*state_, [&](State& s) { s.auth_pending_polls = count; }); }
// Takes precedence over the token's own validity in auth_status, and redeem refuses as long as it
// is set.
void FakeKsef::set_auth_failure(int code, const std::string& description) {
  locked(*state_, [&](State& s) { s.auth_failure = std::make_pair(code, description); });
}
void FakeKsef::set_invoice_pending_polls(int count, int code) {
  locked(*state_, [&](State& s) {
    s.invoice_pending_polls = count;
    s.invoice_pending_code = code;
  });
}
// A code other than 200 becomes the verdict of each invoice that decrypts and passes the schema.
// With 200 the usual rules apply and the description goes with the acceptance.
void FakeKsef::set_invoice_result(int code, const std::string& description) {
  locked(*state_, [&](State& s) {
    s.invoice_result_code = code;
    s.invoice_result_description = description;
  });
}
void FakeKsef::set_truncation_limit(size_t records) { locked(*state_, [&](State& s) { s.truncation_limit = records; }); }
// Kept as text: queries return it unchanged, while exports parse it.
void FakeKsef::set_hwm_date(const std::string& iso) { locked(*state_, [&](State& s) { s.hwm_date = iso; }); }
void FakeKsef::check_invoices_against_schema(const std::filesystem::path& schema_folder) {
  // Built outside the lock, as it may throw or take time. Just invoices sent afterwards are
  // checked.
  auto check = std::make_shared<SchemaCheck>(schema_folder);
  locked(*state_, [&](State& s) { s.schema_check = check; });
}
void FakeKsef::drop_connection_after(Endpoint endpoint, int count) {
  // Adds to what is left, so repeated calls accumulate.
  locked(*state_, [&](State& s) { s.drops[endpoint] += count; });
}
void FakeKsef::set_upo_hash_header(bool present) { locked(*state_, [&](State& s) { s.upo_hash_header = present; }); }
void FakeKsef::set_answer_delay(Endpoint endpoint, std::chrono::milliseconds delay) {
  locked(*state_, [&](State& s) { s.answer_delays[endpoint] = delay; });
}
void FakeKsef::log_requests_to(const std::filesystem::path& file) {
  locked(*state_, [&](State& s) {
    s.request_log.open(file, std::ios::app);
    // Thrown with the lock held; the guard in locked releases it on the way out.
    if (!s.request_log) throw std::runtime_error("fake KSeF: cannot write " + file.string());
  });
}

std::vector<RecordedRequest> FakeKsef::requests() const { return locked(*state_, [](State& s) { return s.requests; }); }
std::vector<RecordedRequest> FakeKsef::requests_to(Endpoint endpoint) const {
  return locked(*state_, [&](State& s) {
    std::vector<RecordedRequest> out;
    std::copy_if(s.requests.begin(), s.requests.end(), std::back_inserter(out),
                 [&](const RecordedRequest& r) { return r.endpoint == endpoint; });
    return out;
  });
}
std::vector<std::string> FakeKsef::decrypted_tokens() const {
  return locked(*state_, [](State& s) { return s.decrypted_tokens; });
}
// Entry n tells which certificate's key opened entry n of decrypted_tokens.
std::vector<size_t> FakeKsef::token_certificate_indexes() const {
  return locked(*state_, [](State& s) { return s.token_certificate_indexes; });
}
// Holds keys from sessions and exports alike, in order of arrival, including those of a wrong
// length.
std::vector<std::string> FakeKsef::decrypted_symmetric_keys() const {
  return locked(*state_, [](State& s) { return s.decrypted_keys; });
}
std::vector<ReceivedInvoice> FakeKsef::received_invoices() const {
  return locked(*state_, [](State& s) { return s.received_invoices; });
}

}  // namespace fake_ksef

