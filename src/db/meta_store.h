// The metadata of every invoice KSeF listed (faktury_meta, meta_json encrypted) and the
// per-subject download checkpoints (faktury_meta_hwm).
#pragma once
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// Tab number → subject type: "1" → "Subject1" … "4" → "Subject4".
extern const std::map<std::string, std::string> META_SUBJECT_MAP;

// Trimmed; "1".."4" and "subject1".."subject4" in any letter case become "Subject1"..;
// anything else comes back trimmed.
std::string normalize_meta_subject_type(std::string_view value);

// Stores the metadata (an object, or JSON text, or FA XML text whose seller NIP is kept as
// {"sellerNip": …}) under the normalised subject. A number already filed as Subject1 or
// Subject2 is never refiled as Subject3 or Subject4.
void save_faktura_meta(std::string_view ksef_number, std::string_view subject,
                       const std::optional<std::string>& permanent_storage_date, const nlohmann::json& metadata);

struct MetaPageRow {
  std::string ksef_number;
  std::optional<std::string> permanent_storage_date;
  nlohmann::json metadata;
};

// The rows of one query page as save_faktura_meta stores each, and the subject's checkpoint when
// given, in one transaction: a crash leaves the page and its checkpoint both or neither.
void save_faktura_meta_page(std::string_view subject, const std::vector<MetaPageRow>& rows,
                            const std::optional<std::string>& checkpoint);

// The stored metadata object; {} when there is no row or the stored value is empty,
// undecryptable or not a JSON object.
nlohmann::json get_faktura_meta_dict(std::string_view ksef_number);

bool has_any_invoices();

void save_faktura_meta_hwm(std::string_view subject, std::string_view hwm_date);
std::optional<std::string> get_last_hwm_date(std::string_view subject);

// Metadata rows of the subject without a faktury row, oldest permanent_storage_date first.
std::vector<std::string> get_missing_xml_ksef_numbers(std::string_view subject, int limit = 50);
int64_t get_missing_xml_count(std::string_view subject);
// The oldest permanent_storage_date among them; nothing when there is none.
std::optional<std::string> get_oldest_missing_xml_date(std::string_view subject);

// Start-up step: with a stored KSeF NIP, Subject3 rows whose number begins with "<NIP>-"
// become Subject1 and the others Subject2. Errors are ignored.
void reclassify_subject3_rows();

}  // namespace db
