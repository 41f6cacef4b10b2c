// The KSeF client for everything that needs an access token: the invoice metadata query, the
// download of an invoice by its KSeF number, and sending one invoice in an online session.
// After every call the last-status fields tell a rate limit (429) or an expired token (401)
// apart from other failures. Built on a login's tokens, the manager renews the access token
// before it expires and once after a 401, and then repeats the call once.
#pragma once
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "ksef/http_client.h"
#include "ksef/ksef_error_payload.h"
#include "ksef/ksef_export_records.h"
#include "ksef/ksef_session_records.h"
#include "ksef/ksef_tokens.h"

namespace ksef {

class KsefInvoiceManager {
 public:
  KsefInvoiceManager(std::string api_url, std::string access_token, std::string nip,
                     core::Clock& clock = core::system_clock());
  KsefInvoiceManager(std::string api_url, std::shared_ptr<KsefTokens> tokens, std::string nip,
                     core::Clock& clock = core::system_clock());
  // With the renewable login when `tokens` is set, else with the bare access token.
  KsefInvoiceManager(std::string api_url, std::shared_ptr<KsefTokens> tokens, std::string access_token, std::string nip,
                     core::Clock& clock);

  // --- query and download; each waits 0.5 s after its answer ---
  // The answer object on HTTP 200, nullopt on any other status. Without both dates the last
  // 30 days are asked for. "Subject4" is sent as KSeF's "SubjectAuthorized".
  std::optional<nlohmann::json> get_invoices_metadata(std::optional<std::string> date_from = std::nullopt,
                                                      std::optional<std::string> date_to = std::nullopt,
                                                      int page_size = 10, int page_offset = 0,
                                                      const std::string& subject_type = "Subject1");
  // The FA XML on HTTP 200, nullopt on any other status. With max_bytes a longer document is
  // not read beyond that (nullopt, last_document_too_large set).
  std::optional<std::string> get_invoice_by_ksef_number(const std::string& ksef_number, size_t max_bytes = 0);

  // --- online session; failures throw KsefError ---
  EncryptionContext prepare_online_session_encryption();
  OnlineSession open_online_session(const EncryptionContext& context,
                                    const std::optional<FormCode>& form_code = std::nullopt);
  SentInvoice send_invoice_in_online_session(const std::string& session_reference_number,
                                             const std::string& xml_string, const EncryptionContext& context,
                                             bool offline_mode = false,
                                             const std::optional<std::string>& hash_of_corrected_invoice = std::nullopt);
  bool close_online_session(const std::string& session_reference_number);
  nlohmann::json get_session_status(const std::string& session_reference_number);
  nlohmann::json get_session_invoice_status(const std::string& session_reference_number,
                                            const std::string& invoice_reference_number);
  Upo get_invoice_upo_by_invoice_ref(const std::string& session_reference_number,
                                     const std::string& invoice_reference_number);
  // The UPO of the invoice KSeF numbered `ksef_number` in that session.
  Upo get_invoice_upo_by_ksef_number(const std::string& session_reference_number, const std::string& ksef_number);
  // The invoices sent in the session with their statuses: {"invoices": [...]}, every page read.
  nlohmann::json get_session_invoices(const std::string& session_reference_number);
  // Open, send, close, poll the invoice status, fetch the UPO once accepted.
  OnlineSendResult send_invoice_online_with_session(const std::string& xml_string,
                                                    const std::optional<FormCode>& form_code = std::nullopt,
                                                    bool offline_mode = false, int max_status_checks = 90,
                                                    double status_check_interval = 2);

  // --- export of invoice packages (ksef_export.cpp); failures throw KsefError with the
  // status, KSeF's wait and its exception code ---
  // A fresh key and IV announced for the Ministry's key, as for an online session.
  EncryptionContext prepare_export_encryption();
  // POST /invoices/exports for the subject ("Subject1".."Subject4") by PermanentStorage from
  // `date_from` to `date_to` (KSeF's now when absent), held at KSeF's high-water mark; the
  // export's reference number.
  std::string start_invoice_export(const std::string& subject_type, const std::string& date_from,
                                   const std::optional<std::string>& date_to, const EncryptionContext& context);
  // GET /invoices/exports/{referenceNumber}.
  ExportStatus get_invoice_export_status(const std::string& reference_number);
  // Downloads one part from its own address (no token goes there) into `file`, checking its
  // size and its SHA-256 against the status; KSeF's storage is outside the API limits.
  void download_export_part(const ExportPart& part, std::FILE* file);

  // RSA-OAEP of `data` under the Ministry certificate chosen for `usage`, in Base64.
  std::string _encrypt_with_mf_public_key(const std::string& data, const std::string& usage);
  static std::string _sha256_base64(const std::string& data);
  static std::string _encrypt_invoice_content(const std::string& bytes, const std::string& key,
                                              const std::string& iv);

  std::string api_url;
  std::string nip;
  std::optional<int> last_status_code;
  int last_rate_limit_seconds = 0;
  std::string last_rate_limit_message;
  // KSeF's codes and descriptions of the last failed answer ("HTTP 403: [...] ..."), for logs;
  // empty after a success. Never holds the access token.
  std::string last_error_reason;
  // When the last answer came (before the pause after it): a Retry-After counts from here.
  std::chrono::system_clock::time_point last_answer_at{};
  bool last_document_too_large = false;

 private:
  std::vector<std::string> _build_headers() const;
  enum class Headers { Standard, TokenOnly };  // _build_headers(), or the Authorization header alone
  // One KSeF call with the current token; a 401 renews the token once and repeats the call once.
  HttpResponse call(const std::string& method, const std::string& path, const std::string& body,
                    Headers headers = Headers::Standard, size_t max_body_bytes = 0,
                    const std::vector<std::string>& extra_headers = {});
  // Sets the last-status fields; on a status other than `success` returns the parsed error.
  std::optional<KsefParsedError> track(const HttpResponse& response, long success);
  // track(), and on failure throws "<prefix><status>): <message>".
  void expect(const HttpResponse& response, long success, const std::string& prefix);
  void pause_after_call();

  std::string access_token_;
  std::shared_ptr<KsefTokens> tokens_;  // null: a bare access token that is never renewed
  core::Clock& clock_;
  HttpClient http_;
};

}  // namespace ksef
