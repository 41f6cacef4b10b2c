// The FA(3) schema check the fake applies to decrypted invoices when it is given the schema
// folder (schemat_fa3.xsd beside catalog.xml); without it every well-decrypted invoice passes.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

namespace fake_ksef {

class SchemaCheck {
 public:
  explicit SchemaCheck(const std::filesystem::path& schema_folder);
  ~SchemaCheck();
  // Empty text when the document is valid, else the first error.
  std::string validate(const std::string& xml) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fake_ksef
