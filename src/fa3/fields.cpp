/*
 * Looks up values in one JSON record and turns them into checked text. Lookups meet in operator[],
 * which answers null for a missing key, and text() is where forbidden characters raise Fa3Error
 * under the record's label.
 */
#include "fa3/fields.h"

#include "fa3/fa3_error.h"
#include "fa3/fa3_text.h"

namespace fa3 {

namespace {
// Static, so that operator[] can return a reference to it.
const nlohmann::json NULL_VALUE;
}

// Keeps a reference to the record, which must outlive this object.
Fields::Fields(const nlohmann::json& record, std::string label) : record_(record), label_(std::move(label)) {}

const nlohmann::json& Fields::operator[](std::string_view key) const {
  if (!record_.is_object()) return NULL_VALUE;
  const auto found = record_.find(key);
  return found == record_.end() ? NULL_VALUE : *found;
}

bool Fields::has(std::string_view key) const { return record_.is_object() && record_.contains(key); }

// Tests for blankness only; text() may still throw for a given value.
bool Fields::given(std::string_view key) const { return is_given((*this)[key]); }

std::string Fields::text(std::string_view key) const {
  std::string value = text_of((*this)[key]);
  if (auto bad = first_forbidden_char(value))
    throw Fa3Error(message("Pole " + std::string(key) + " zawiera znak niedozwolony w dokumencie XML (" +
                           code_point_name(*bad) + ")"));
  return value;
}

std::string Fields::trimmed(std::string_view key) const { return trim(text(key)); }

std::string Fields::message(const std::string& text) const { return label_.empty() ? text : label_ + ": " + text; }

}  // namespace fa3
