// The documents of a draft as the draft pages hand them out: the FA(3) XML shown, downloaded
// and printed, and the names and headers of the downloaded files.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace web {

struct DraftXml {
  std::optional<std::string> xml;  // set on success
  std::string error;               // the builder's message otherwise
  std::string invoice_number;      // of the draft, empty when it has none (or no draft)
  std::string ksef_number;
  bool sent = false;               // the document is the one stored as sent to KSeF
};

// The document sent to KSeF, as stored with the draft, while KSeF may hold it or has accepted
// it (never one built again, which could differ); for any other draft one built from it now.
DraftXml draft_document(std::int64_t draft_id);

// "<prefix><name><extension>": the invoice number (or draft_<id> when there is none) with every
// character other than a letter, digit, "-", "_" and "." replaced by one "_", so that no
// number can break the header or the file name.
std::string draft_file_name(std::string_view prefix, std::string_view invoice_number, std::int64_t draft_id,
                            std::string_view extension = ".xml");

// attachment; filename="<name>" (the name as draft_file_name makes it).
std::string attachment_disposition(const std::string& file_name);

}  // namespace web
