// Read access to one record of the builder (the draft, an item, an entry of a structured value):
// values by key, their text checked for characters an XML document cannot carry, and messages
// prefixed with the record's label ("Pozycja 3: ...").
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace fa3 {

class Fields {
 public:
  explicit Fields(const nlohmann::json& record, std::string label = "");

  // The value, or null when the record has no such key (or is not an object).
  const nlohmann::json& operator[](std::string_view key) const;
  bool has(std::string_view key) const;
  bool given(std::string_view key) const;
  // The text form; fails when it holds a character the document cannot carry.
  std::string text(std::string_view key) const;
  std::string trimmed(std::string_view key) const;

  // The message prefixed with the label.
  std::string message(const std::string& text) const;
  const nlohmann::json& record() const { return record_; }
  const std::string& label() const { return label_; }

 private:
  const nlohmann::json& record_;
  std::string label_;
};

}  // namespace fa3
