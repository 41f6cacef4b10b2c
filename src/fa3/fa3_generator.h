// FA3Generator turns one draft record and its item records into an FA(3) invoice document:
// UTF-8 XML in the FA(3) namespace (prefix tns), element by element in the schema's order,
// checked before it is built. A generator builds one document at a time.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/clock.h"

namespace fa3 {

class FA3Generator {
 public:
  // The clock gives the document's creation time and the date of an empty date field.
  explicit FA3Generator(core::Clock& clock = core::system_clock());

  // The document text; fails with Fa3Error carrying the message of the first rule the draft or
  // its items break. Nothing half-built is ever returned.
  std::string generate_from_draft(nlohmann::json invoice_data, const std::vector<nlohmann::json>& items_data);

 private:
  core::Clock& clock_;
};

}  // namespace fa3
