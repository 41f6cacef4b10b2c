// A fake KSeF API v2 on 127.0.0.1 for tests: it answers the endpoints the client uses with the
// real service's JSON, really decrypts what the client encrypts with its own RSA keys, and can be
// scripted per endpoint (429, 401, rejections, slow status polls, truncated result sets). Its
// invoice export makes real packages: a ZIP of the invoices and their _metadata.json, split into
// parts that are encrypted with the client's key and downloaded from addresses of their own.
// Access tokens expire and are renewed with the refresh token of the login.
#pragma once
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace fake_ksef {

enum class Endpoint {
  Challenge,      // POST /auth/challenge
  Certificates,   // GET /security/public-key-certificates
  KsefToken,      // POST /auth/ksef-token
  AuthStatus,     // GET /auth/{ref}
  Redeem,         // POST /auth/token/redeem
  QueryMetadata,  // POST /invoices/query/metadata
  Download,       // GET /invoices/ksef/{ksefNumber}
  SessionOpen,    // POST /sessions/online
  SessionSend,    // POST /sessions/online/{ref}/invoices
  SessionClose,   // POST /sessions/online/{ref}/close
  SessionStatus,  // GET /sessions/{ref}
  InvoiceStatus,  // GET /sessions/{ref}/invoices/{invoiceRef}
  Upo,            // GET /sessions/{ref}/invoices/{invoiceRef}/upo
  Refresh,        // POST /auth/token/refresh
  Export,         // POST /invoices/exports
  ExportStatus,   // GET /invoices/exports/{ref}
  ExportPart,     // GET /storage/{ref}/{n} (a part's own address, outside the API)
  SessionInvoices,  // GET /sessions/{ref}/invoices
  UpoByKsefNumber,  // GET /sessions/{ref}/invoices/ksef/{ksefNumber}/upo
};

// Short names of the endpoints for the command line and the request log: "challenge",
// "certificates", "ksef-token", "auth-status", "redeem", "metadata", "download", "session-open",
// "session-send", "session-close", "session-status", "invoice-status", "upo", "refresh",
// "export", "export-status", "export-part", "session-invoices", "upo-ksef".
std::optional<Endpoint> endpoint_named(const std::string& name);
std::string endpoint_name(Endpoint endpoint);

// A canned answer, given instead of the normal one.
struct FakeResponse {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::multimap<std::string, std::string> headers;

  static FakeResponse json(int status, const nlohmann::json& body);
  // 429 in the legacy shape {"status": {code, description, details}}; Retry-After when given.
  static FakeResponse too_many_requests(std::optional<int> retry_after, const std::string& description,
                                        const std::vector<std::string>& details = {});
  static FakeResponse unauthorized();
  // 400 in the legacy shape {"exception": {"exceptionDetailList": [...]}}.
  static FakeResponse bad_request(int code, const std::string& description);
};

struct RecordedRequest {
  Endpoint endpoint;
  std::string method;
  std::string target;  // path and query string as sent
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// What goes wrong in the packages of the exports asked for from now on, at one invoice of the
// package (by its place, 0 = the first).
enum class ExportFault {
  None,
  UndecryptablePart,  // the part holding that invoice is encrypted with another key
  DamagedZip,         // that invoice's compressed data is overwritten
  PathOutside,        // that invoice's file is named "../<number>.xml"
  WrongHash,          // _metadata.json gives that invoice another invoiceHash
  MissingXml,         // that invoice is listed in _metadata.json but its file is left out
};

struct ReceivedInvoice {
  std::string session_reference_number;
  std::string invoice_reference_number;
  std::string xml;  // the document as the fake decrypted it
  nlohmann::json request;
};

class FakeKsef {
 public:
  // Listens on 127.0.0.1:port (0: a free port) on a thread of its own.
  explicit FakeKsef(int port = 0);
  ~FakeKsef();
  FakeKsef(const FakeKsef&) = delete;
  FakeKsef& operator=(const FakeKsef&) = delete;

  int port() const { return port_; }
  std::string base_url() const;  // http://127.0.0.1:PORT/v2

  // --- set-up ---
  // The NIP and KSeF token that log in; when unset any token in the right form logs in.
  void set_credentials(const std::string& nip, const std::string& ksef_token);
  // One certificate per entry, each with its own key, listed in this order with these usages.
  void set_certificates(const std::vector<std::vector<std::string>>& usages);
  // An invoice served by queries of `subject_type` (wire name) and by download.
  void add_invoice(const nlohmann::json& metadata, const std::string& xml,
                   const std::string& subject_type = "Subject1");
  // A JSON array of {"metadata": {...}, "xml": "...", "subject_type": "Subject1"}.
  void load_invoices_file(const std::filesystem::path& file);
  // An access token that invoice and session calls accept, without a login; it never expires.
  std::string issue_access_token();
  void revoke_access_tokens();
  // A login without the authentication steps: the redemption answer {accessToken: {token,
  // validUntil}, refreshToken: {token, validUntil}}, its access token living as set below.
  nlohmann::json issue_login();
  // How long the access tokens of logins and renewals live (15 minutes unless set).
  void set_access_token_lifetime(std::chrono::milliseconds lifetime);
  // Every access token given so far is expired from now on (refresh tokens stay good).
  void expire_access_tokens();
  // Every refresh token given so far is refused from now on.
  void revoke_refresh_tokens();

  // --- scripting ---
  // Answers the next call of the endpoint with `response` (queued, one per call).
  void script(Endpoint endpoint, FakeResponse response);
  void set_ksef_token_status(int status);                 // 202 (default) or 200
  void set_auth_pending_polls(int count);                 // "100" answers before the result
  void set_auth_failure(int code, const std::string& description);
  // Status reads of each invoice that answer `code` (in progress) before KSeF decides. Once it
  // has decided, an invoice of the same seller, kind and number as one accepted before gets the
  // duplicate verdict 440 with the original in its extensions, one issued later than today 450.
  void set_invoice_pending_polls(int count, int code = 150);
  void set_invoice_result(int code, const std::string& description);  // default 200
  // The next `count` calls of the endpoint are handled as usual, but the connection is dropped
  // after the answer's head, before its body: the client never learns what was done.
  void drop_connection_after(Endpoint endpoint, int count = 1);
  void set_truncation_limit(size_t records);              // default 10,000
  void set_hwm_date(const std::string& iso);              // default: now
  void set_upo_hash_header(bool present);
  // Every call of the endpoint waits this long before it is answered (other calls go on meanwhile).
  void set_answer_delay(Endpoint endpoint, std::chrono::milliseconds delay);
  // Checks every decrypted invoice against the FA(3) schema of this folder (status 430 when
  // invalid, as KSeF answers); off until called.
  void check_invoices_against_schema(const std::filesystem::path& schema_folder);

  // --- the invoice export ---
  void set_export_part_size(size_t bytes);          // plain bytes per part; 50 MB as KSeF's
  void set_export_package_limit(size_t invoices);   // invoices per package; 10,000 as KSeF's
  void set_export_pending_polls(int count);         // "100" answers before the result (default 1)
  void set_export_metadata_first(bool first);       // _metadata.json before the invoices (default after)
  void set_export_fault(ExportFault fault, size_t invoice_index = 0);
  // Exports of this subject (wire name) are refused with 400 and code 21181, as KSeF answers a
  // subject that the logged-in context can't export.
  void refuse_exports_for(const std::string& subject_type);

  // --- KSeF's limits (off until set) ---
  // Requests of the endpoint over these counts in the last second, minute or hour get 429 with
  // Retry-After (0: no limit of that length), counted on `limits_clock`.
  void set_rate_limit(Endpoint endpoint, int per_second, int per_minute, int per_hour);
  // The limits of KSeF's table for the metadata query, the download and the export calls.
  void use_documented_limits();
  // Milliseconds since 1970 that the limits count by; the real time unless set (tests give their
  // fake clock, so that a client that waits out a Retry-After finds the limit over).
  void set_limits_clock(std::function<int64_t()> now_ms);

  // --- inspection ---
  // Appends every request from now on to `file` as one JSON line {endpoint, method, target, body},
  // written at once, so that a test in another process can read what was asked.
  void log_requests_to(const std::filesystem::path& file);
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(Endpoint endpoint) const;
  std::vector<std::string> decrypted_tokens() const;     // "token|timestampMs" as decrypted
  std::vector<size_t> token_certificate_indexes() const; // which certificate's key decrypted each
  std::vector<std::string> decrypted_symmetric_keys() const;
  std::vector<ReceivedInvoice> received_invoices() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
  int port_ = 0;
};

}  // namespace fake_ksef
