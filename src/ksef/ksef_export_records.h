// Plain records of KSeF's invoice export: the status of an export and the package it made,
// split into encrypted parts that are downloaded from addresses of their own.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ksef {

struct ExportPart {
  int ordinal_number = 0;
  std::string part_name;
  std::string method = "GET";
  std::string url;                   // pre-signed; no token is sent there
  int64_t part_size = 0;             // bytes after decryption
  std::string part_hash;             // SHA-256 (Base64) after decryption
  int64_t encrypted_part_size = 0;
  std::string encrypted_part_hash;   // SHA-256 (Base64) of the bytes downloaded
};

struct ExportPackage {
  int64_t invoice_count = 0;
  int64_t size = 0;
  std::vector<ExportPart> parts;     // in ordinal order; their plain bytes joined make one ZIP
  bool is_truncated = false;         // KSeF stopped at its package limits; go on from the last date
  std::string last_permanent_storage_date;  // only when truncated
  std::string permanent_storage_hwm_date;   // everything up to it is complete
};

// Export status codes: 100 in progress, 200 ready, 210 expired, 415 key not decrypted,
// 420 range beyond the high-water mark, 500 unknown error, 550 cancelled by the system.
inline constexpr int EXPORT_IN_PROGRESS = 100;
inline constexpr int EXPORT_READY = 200;
inline constexpr int EXPORT_BEYOND_HWM = 420;

struct ExportStatus {
  int code = 0;
  std::string description;
  std::vector<std::string> details;
  std::optional<ExportPackage> package;  // present once ready
};

// The status answer read; throws KsefError naming a missing or malformed field.
ExportStatus export_status_from_json(const nlohmann::json& answer);

}  // namespace ksef
