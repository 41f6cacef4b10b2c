// The invoice export of KsefInvoiceManager: starting an export of one subject's invoices by
// their permanent-storage date, reading its status and downloading the encrypted parts of the
// package it made.
#include <algorithm>

#include "core/base64.h"
#include "core/json_text.h"
#include "ksef/ksef_crypto.h"
#include "ksef/ksef_error.h"
#include "ksef/ksef_invoice_manager.h"
#include "ksef/ksef_json.h"
#include "ksef/ksef_settings.h"
#include "ksef/ksef_text.h"

namespace ksef {
namespace {

// The slowest transfer still waited for: a part of 50 MB may take up to about 17 minutes.
constexpr int64_t SLOWEST_PART_BYTES_PER_SECOND = 50 * 1000;

// Strict on type: 5 is accepted, while 5.0 and "5" throw with the key as the message, so a
// malformed size never turns into a number used later for checks.
int64_t whole_of(const nlohmann::json& object, const char* key) {
  const nlohmann::json& value = require_field(object, key);
  if (!value.is_number_integer()) throw KsefError(key);
  return value.get<int64_t>();
}

// The url, sizes and hashes are mandatory because the download and its checks depend on them; the
// name and method are read leniently.
ExportPart part_from_json(const nlohmann::json& entry) {
  ExportPart part;
  part.ordinal_number = static_cast<int>(whole_of(entry, "ordinalNumber"));
  part.part_name = core::string_member(entry, "partName");
  part.method = core::string_member(entry, "method");
  part.url = require_string(entry, "url");
  part.part_size = whole_of(entry, "partSize");
  part.part_hash = require_string(entry, "partHash");
  part.encrypted_part_size = whole_of(entry, "encryptedPartSize");
  part.encrypted_part_hash = require_string(entry, "encryptedPartHash");
  return part;
}

ExportPackage package_from_json(const nlohmann::json& object) {
  ExportPackage package;
  package.invoice_count = whole_of(object, "invoiceCount");
  package.size = object.contains("size") && object["size"].is_number_integer() ? object["size"].get<int64_t>() : 0;
  const nlohmann::json& parts = require_field(object, "parts");
  if (!parts.is_array()) throw KsefError("parts");
  for (const auto& entry : parts) package.parts.push_back(part_from_json(entry));
  // Joining the parts gives a valid ZIP only in ordinal order, so the order of the answer is not
  // relied on: 3, 1, 2 becomes 1, 2, 3.
  std::sort(package.parts.begin(), package.parts.end(),
            [](const ExportPart& a, const ExportPart& b) { return a.ordinal_number < b.ordinal_number; });
  // Required, unlike size: reading a missing flag as false would pass a cut-off package for a
  // complete one, and the remaining invoices would not be asked for.
  const nlohmann::json& truncated = require_field(object, "isTruncated");
  if (!truncated.is_boolean()) throw KsefError("isTruncated");
  package.is_truncated = truncated.get<bool>();
  package.last_permanent_storage_date = core::string_member(object, "lastPermanentStorageDate");
  package.permanent_storage_hwm_date = core::string_member(object, "permanentStorageHwmDate");
  return package;
}

}  // namespace

ExportStatus export_status_from_json(const nlohmann::json& answer) {
  ExportStatus status;
  // Read before the rest because the const operator[] used on "status" below needs a key that
  // exists.
  const nlohmann::json& code = require_field(answer, "status.code");
  if (!code.is_number_integer()) throw KsefError("code");
  status.code = code.get<int>();
  status.description = core::string_member(answer["status"], "description");
  if (answer["status"].contains("details") && answer["status"]["details"].is_array()) {
    for (const auto& d : answer["status"]["details"]) status.details.push_back(d.is_string() ? d.get<std::string>() : d.dump());
  }
  // The package is demanded only at code 200. At 100, for example, it stays empty without an
  // error, so callers have to test it before use.
  if (status.code == EXPORT_READY) status.package = package_from_json(require_field(answer, "package"));
  return status;
}

EncryptionContext KsefInvoiceManager::prepare_export_encryption() { return prepare_online_session_encryption(); }

std::string KsefInvoiceManager::start_invoice_export(const std::string& subject_type, const std::string& date_from,
                                                     const std::optional<std::string>& date_to,
                                                     const EncryptionContext& context) {
  nlohmann::json range = {{"dateType", "PermanentStorage"}, {"from", date_from}, {"restrictToPermanentStorageHwmDate", true}};
  // The key is left out rather than sent as null when there is no end date.
  if (date_to) range["to"] = *date_to;
  nlohmann::json body = {
      {"encryption", {{"encryptedSymmetricKey", context.encrypted_symmetric_key_b64}, {"initializationVector", context.iv_b64}}},
      {"filters", {{"subjectType", subject_type == "Subject4" ? "SubjectAuthorized" : subject_type}, {"dateRange", range}}},
  };
  HttpResponse response = call("POST", "/invoices/exports", body.dump());
  // Uses track() instead of expect() because the exception thrown by expect() does not carry
  // ksef_code, which is set here before throwing.
  if (auto error = track(response, 201)) {
    KsefError failure("Błąd eksportu faktur (" + std::to_string(response.status) + "): " + error->message,
                      static_cast<int>(response.status), error->retry_after);
    failure.ksef_code = error->ksef_code;
    throw failure;
  }
  return require_string(parse_json_answer(response.body), "referenceNumber");
}

// Makes one request and does not pause afterwards, so the spacing between repeated status checks
// is up to the caller.
ExportStatus KsefInvoiceManager::get_invoice_export_status(const std::string& reference_number) {
  HttpResponse response = call("GET", "/invoices/exports/" + url_path_segment(reference_number), "");
  expect(response, 200, "Błąd pobierania statusu eksportu (");
  return export_status_from_json(parse_json_answer(response.body));
}

// Goes straight to http_ instead of call(), which would add the Authorization header; token
// renewal and the last-status fields are therefore not involved. The bytes are written as
// received, still encrypted. The file is neither rewound nor closed here, and after an exception
// it may hold part of the data, so the caller has to discard or reset it.
void KsefInvoiceManager::download_export_part(const ExportPart& part, std::FILE* file) {
  HttpRequest request;
  request.method = "GET";
  request.url = part.url;
  // A part of 50,000,000 bytes gets 1000 seconds; for small parts the quotient drops below
  // HTTP_TIMEOUT, which then applies.
  request.timeout_seconds = static_cast<int>(std::max<int64_t>(HTTP_TIMEOUT, part.encrypted_part_size / SLOWEST_PART_BYTES_PER_SECOND));
  Sha256Stream hash;
  int64_t received = 0;
  bool write_failed = false;
  const std::string name = "Część " + std::to_string(part.ordinal_number) + " paczki faktur";
  HttpResponse response;
  try {
    response = http_.perform(request, [&](std::string_view chunk) {
      received += static_cast<int64_t>(chunk.size());
      // Checked before writing, so the file never grows past the announced size: with 100 bytes
      // announced and chunks of 60 and 50, the second is refused and 60 bytes remain.
      if (received > part.encrypted_part_size) return false;
      hash.update(chunk);
      write_failed = std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size();
      return !write_failed;
    });
  } catch (const KsefError& e) {
    // Returning false from the callback aborts the transfer, which surfaces as a general transfer
    // error; the two flags recover the real cause, and anything else is passed on unchanged.
    if (write_failed) throw KsefError(name + ": nie można zapisać pliku tymczasowego.");
    if (received > part.encrypted_part_size) throw KsefError(name + " jest większa niż podał KSeF.");
    throw;
  }
  if (response.status != 200) {
    throw KsefError(name + ": błąd pobierania (HTTP " + std::to_string(response.status) + ").",
                    static_cast<int>(response.status), _parse_ksef_error_payload(response).retry_after);
  }
  // The size catches a transfer that ended early, the hash catches changed bytes of the right
  // length.
  if (received != part.encrypted_part_size || core::base64_encode(hash.finish()) != part.encrypted_part_hash) {
    throw KsefError(name + " pobrała się niekompletna lub uszkodzona (rozmiar albo skrót SHA-256 nie zgadza się z KSeF).");
  }
  // fwrite may only have filled the stdio buffer, so a full disk can show up first at this flush;
  // without it the part would be reported as stored.
  if (std::fflush(file) != 0) throw KsefError(name + ": nie można zapisać pliku tymczasowego.");
}

}  // namespace ksef
