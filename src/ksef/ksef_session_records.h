// Plain records of the online (interactive) session: the per-session encryption context, the
// form code, and what each step and a complete send return.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace ksef {

// Made once per session; the key and IV stay in memory for that session only.
struct EncryptionContext {
  std::string symmetric_key;                // 32 random bytes
  std::string iv_bytes;                     // 16 random bytes
  std::string encrypted_symmetric_key_b64;  // RSA-OAEP under the Ministry's key, Base64
  std::string iv_b64;
};

struct FormCode {
  std::string system_code = "FA (3)";
  std::string schema_version = "1-0E";
  std::string value = "FA";
};

struct OnlineSession {
  std::string reference_number;
  std::string valid_until;
  nlohmann::json raw;
};

struct SentInvoice {
  std::string invoice_reference_number;
  nlohmann::json raw;
  std::string invoice_hash;  // the invoiceHash sent
};

struct Upo {
  std::string xml;
  std::string sha256;  // KSeF's x-ms-meta-hash, empty when absent
};

struct OnlineSendResult {
  std::string session_reference_number;
  std::string invoice_reference_number;
  OnlineSession session;
  nlohmann::json invoice_status;  // the last status polled; may still be in progress
  std::optional<Upo> upo;
};

}  // namespace ksef
