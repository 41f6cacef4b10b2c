// The online-session operations of KsefInvoiceManager: one invoice per session, encrypted with
// a fresh AES-256 key announced to KSeF under the Ministry's RSA key.
#include <algorithm>
#include <cctype>

#include "core/base64.h"
#include "core/json_text.h"
#include "ksef/ksef_authenticator.h"
#include "ksef/ksef_crypto.h"
#include "ksef/ksef_error.h"
#include "ksef/ksef_invoice_manager.h"
#include "ksef/ksef_json.h"
#include "ksef/ksef_text.h"

namespace ksef {
namespace {

// Without a form code the FormCode defaults apply, so the session is opened for "FA (3)", schema
// "1-0E" and value "FA".
nlohmann::json form_code_json(const std::optional<FormCode>& form_code) {
  FormCode code = form_code.value_or(FormCode{});
  return {{"systemCode", code.system_code}, {"schemaVersion", code.schema_version}, {"value", code.value}};
}

std::string session_path(const std::string& session_reference_number) {
  return "/sessions/" + url_path_segment(session_reference_number);
}

// Each reference number is percent-encoded on its own, so a slash inside one becomes %2F and can't
// add a level to the path.
std::string invoice_path(const std::string& session_reference_number, const std::string& invoice_reference_number) {
  return session_path(session_reference_number) + "/invoices/" + url_path_segment(invoice_reference_number);
}

// 200 is accepted, 400 and above rejected; anything else is still being processed.
bool is_final_status(const nlohmann::json& status) {
  // An answer without a status object counts as not final, so the polling loop asks again instead
  // of failing on it.
  if (!status.is_object() || !status.contains("status") || !status["status"].is_object()) return false;
  const auto& code = status["status"]["code"];
  // Code 200 or 440 ends the polling, while 150 or 300 keeps it going; a code that is not an
  // integer also counts as unfinished.
  return code.is_number_integer() && (code.get<long long>() == 200 || code.get<long long>() >= 400);
}

// is_final_status has to come first: it makes sure that the code is an integer, which the read
// after it relies on.
bool is_accepted(const nlohmann::json& status) {
  return is_final_status(status) && status["status"]["code"].get<long long>() == 200;
}

}  // namespace

std::string KsefInvoiceManager::_sha256_base64(const std::string& data) { return core::base64_encode(sha256(data)); }

std::string KsefInvoiceManager::_encrypt_invoice_content(const std::string& bytes, const std::string& key,
                                                         const std::string& iv) {
  return aes256_cbc_encrypt(bytes, key, iv);
}

// Each call sets up a new authenticator and asks it for the Ministry's key of the given usage; no
// key is kept here between sessions. The result is Base64 because it goes into a JSON field.
std::string KsefInvoiceManager::_encrypt_with_mf_public_key(const std::string& data, const std::string& usage) {
  KsefAuthenticator authenticator(api_url, nip, "", clock_);
  PublicKey key = authenticator.get_ministry_public_certificate(usage);
  return core::base64_encode(rsa_oaep_sha256_encrypt(key.get(), data));
}

// Has to run before open_online_session, and the same context must then go to
// send_invoice_in_online_session: KSeF learns the key and IV when the session opens and can
// decrypt only what was encrypted with them.
EncryptionContext KsefInvoiceManager::prepare_online_session_encryption() {
  EncryptionContext context;
  // 32 bytes make an AES-256 key, and 16 bytes are one AES block, the size CBC needs for its
  // initialization vector.
  context.symmetric_key = random_bytes(32);
  context.iv_bytes = random_bytes(16);
  context.encrypted_symmetric_key_b64 = _encrypt_with_mf_public_key(context.symmetric_key, USAGE_SYMMETRIC_KEY_ENCRYPTION);
  context.iv_b64 = core::base64_encode(context.iv_bytes);
  return context;
}

OnlineSession KsefInvoiceManager::open_online_session(const EncryptionContext& context,
                                                      const std::optional<FormCode>& form_code) {
  // The symmetric key goes out only in its RSA-encrypted form; the raw key in the context is never
  // put into a request.
  nlohmann::json body = {
      {"formCode", form_code_json(form_code)},
      {"encryption", {{"encryptedSymmetricKey", context.encrypted_symmetric_key_b64},
                      {"initializationVector", context.iv_b64}}},
  };
  HttpResponse response = call("POST", "/sessions/online", body.dump());
  expect(response, 201, "Błąd otwarcia sesji interaktywnej (");
  nlohmann::json answer = parse_json_answer(response.body);
  return OnlineSession{require_string(answer, "referenceNumber"), core::string_member(answer, "validUntil"), answer};
}

SentInvoice KsefInvoiceManager::send_invoice_in_online_session(const std::string& session_reference_number,
                                                               const std::string& xml_string,
                                                               const EncryptionContext& context, bool offline_mode,
                                                               const std::optional<std::string>& hash_of_corrected_invoice) {
  // Encryption comes first because the request describes the invoice twice, by hash and size of
  // the plain XML and of the encrypted bytes. Both sizes are taken before Base64, so
  // encryptedInvoiceSize is smaller than the length of encryptedInvoiceContent.
  std::string encrypted = _encrypt_invoice_content(xml_string, context.symmetric_key, context.iv_bytes);
  std::string invoice_hash = _sha256_base64(xml_string);
  nlohmann::json body = {
      {"invoiceHash", invoice_hash},
      {"invoiceSize", xml_string.size()},
      {"encryptedInvoiceHash", _sha256_base64(encrypted)},
      {"encryptedInvoiceSize", encrypted.size()},
      {"encryptedInvoiceContent", core::base64_encode(encrypted)},
      {"offlineMode", offline_mode},
  };
  // The field is left out altogether when there is no corrected invoice, rather than sent as null.
  if (hash_of_corrected_invoice) body["hashOfCorrectedInvoice"] = *hash_of_corrected_invoice;
  HttpResponse response = call("POST", "/sessions/online/" + url_path_segment(session_reference_number) + "/invoices",
                               body.dump());
  // 202 only says that the invoice was taken in for processing; whether it is accepted shows later
  // in get_session_invoice_status.
  expect(response, 202, "Błąd wysyłki faktury (");
  nlohmann::json answer = parse_json_answer(response.body);
  return SentInvoice{require_string(answer, "referenceNumber"), answer, invoice_hash};
}

// The result is never false: a failed close can reach the caller only as an exception.
bool KsefInvoiceManager::close_online_session(const std::string& session_reference_number) {
  HttpResponse response = call("POST", "/sessions/online/" + url_path_segment(session_reference_number) + "/close", "",
                               Headers::Standard);
  expect(response, 204, "Błąd zamknięcia sesji (");
  return true;
}

nlohmann::json KsefInvoiceManager::get_session_status(const std::string& session_reference_number) {
  HttpResponse response = call("GET", session_path(session_reference_number), "");
  expect(response, 200, "Błąd pobierania statusu sesji (");
  return parse_json_answer(response.body);
}

nlohmann::json KsefInvoiceManager::get_session_invoice_status(const std::string& session_reference_number,
                                                              const std::string& invoice_reference_number) {
  HttpResponse response = call("GET", invoice_path(session_reference_number, invoice_reference_number), "");
  expect(response, 200, "Błąd pobierania statusu faktury (");
  return parse_json_answer(response.body);
}

Upo KsefInvoiceManager::get_invoice_upo_by_invoice_ref(const std::string& session_reference_number,
                                                       const std::string& invoice_reference_number) {
  // The receipt is handed over as the raw body, without JSON parsing, together with the hash from
  // the response header; the two are not compared here.
  HttpResponse response = call("GET", invoice_path(session_reference_number, invoice_reference_number) + "/upo", "",
                               Headers::TokenOnly);
  expect(response, 200, "Błąd pobierania UPO (");
  return Upo{std::move(response.body), response.header("x-ms-meta-hash")};
}

// Gives the same receipt record as get_invoice_upo_by_invoice_ref, but finds the invoice by its
// KSeF number, under the extra path level "ksef".
Upo KsefInvoiceManager::get_invoice_upo_by_ksef_number(const std::string& session_reference_number,
                                                       const std::string& ksef_number) {
  HttpResponse response = call("GET", session_path(session_reference_number) + "/invoices/ksef/" +
                                          url_path_segment(ksef_number) + "/upo",
                               "", Headers::TokenOnly);
  expect(response, 200, "Błąd pobierania UPO (");
  return Upo{std::move(response.body), response.header("x-ms-meta-hash")};
}

nlohmann::json KsefInvoiceManager::get_session_invoices(const std::string& session_reference_number) {
  nlohmann::json invoices = nlohmann::json::array();
  // Empty stands for both ends of the paging: no token to send yet on the first request, and no
  // further page after the last. The loop also stops after 100 pages, so an endless chain of
  // tokens can't hang it; at 100 invoices a page that is 10,000 invoices.
  std::string continuation;
  // One invoice per session is what this program sends; the pages are followed all the same.
  for (int page = 0; page < 100; ++page) {
    std::vector<std::string> extra;
    if (!continuation.empty()) extra.push_back("x-continuation-token: " + continuation);
    HttpResponse response = call("GET", session_path(session_reference_number) + "/invoices?pageSize=100", "",
                                 Headers::Standard, 0, extra);
    expect(response, 200, "Błąd pobierania faktur sesji (");
    nlohmann::json answer = parse_json_answer(response.body);
    // A page without an invoices array adds nothing but doesn't stop the paging, which depends on
    // the token alone.
    if (answer.contains("invoices") && answer["invoices"].is_array())
      for (auto& invoice : answer["invoices"]) invoices.push_back(std::move(invoice));
    continuation = core::string_member(answer, "continuationToken");
    if (continuation.empty()) break;
  }
  // The caller gets one object holding the invoices of all fetched pages; other members of the
  // single answers are dropped.
  return {{"invoices", invoices}};
}

OnlineSendResult KsefInvoiceManager::send_invoice_online_with_session(const std::string& xml_string,
                                                                      const std::optional<FormCode>& form_code,
                                                                      bool offline_mode, int max_status_checks,
                                                                      double status_check_interval) {
  // An empty string passes this test too, since all_of is true for an empty range. Checking before
  // anything is sent means that a blank invoice opens no session. The unsigned char parameter
  // matters because isspace is undefined for negative values.
  if (std::all_of(xml_string.begin(), xml_string.end(), [](unsigned char c) { return std::isspace(c); })) {
    throw KsefError("Pusty XML faktury - nie można wysłać do KSeF.");
  }
  EncryptionContext context = prepare_online_session_encryption();
  OnlineSendResult result;
  result.session = open_online_session(context, form_code);
  result.session_reference_number = result.session.reference_number;

  SentInvoice sent;
  // A failed send closes the session before the error goes on, so it isn't left open with no
  // invoice in it.
  try {
    sent = send_invoice_in_online_session(result.session_reference_number, xml_string, context, offline_mode);
  } catch (const KsefError&) {
    close_online_session(result.session_reference_number);  // its own error, if any, takes over
    throw;
  }
  result.invoice_reference_number = sent.invoice_reference_number;

  // From here on KSeF holds the invoice: errors carry the references so that the caller can
  // store them and follow the invoice up instead of sending it a second time.
  try {
    // The session is closed before the polling starts; the invoice status is still read through
    // the session's reference number.
    close_online_session(result.session_reference_number);
    // The pause is at least one second: 0.2 becomes 1.0, while 2.5 stays as it is.
    const double interval = std::max(1.0, status_check_interval);
    // Running out of checks is not an error: the result then carries the last unfinished status.
    // With max_status_checks at 0 no status is read, invoice_status stays null and no receipt is
    // fetched.
    for (int check = 0; check < max_status_checks; ++check) {
      result.invoice_status = get_session_invoice_status(result.session_reference_number, result.invoice_reference_number);
      if (is_final_status(result.invoice_status)) break;
      clock_.sleep_seconds(interval);
    }
  } catch (KsefError& e) {
    // The exception is caught by non-const reference and rethrown with a bare throw, so the caller
    // receives this same object with the references filled in.
    e.session_reference_number = result.session_reference_number;
    e.invoice_reference_number = result.invoice_reference_number;
    throw;
  }

  // A rejected invoice comes back as a normal result without a receipt, so callers must look at
  // invoice_status and not rely on an exception.
  if (is_accepted(result.invoice_status)) {
    try {
      result.upo = get_invoice_upo_by_invoice_ref(result.session_reference_number, result.invoice_reference_number);
    } catch (const KsefError&) {
      result.upo.reset();  // the receipt can be fetched later; the send itself succeeded
    }
  }
  return result;
}

}  // namespace ksef
