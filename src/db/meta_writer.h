// Writes faktury_meta rows of one subject inside the caller's transaction, by the rules of
// save_faktura_meta, its statements prepared once for all of them.
#pragma once
#include <SQLiteCpp/SQLiteCpp.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace db {

class MetaWriter {
 public:
  MetaWriter(SQLite::Database& db, std::string_view subject);

  void write(std::string_view ksef_number, const std::optional<std::string>& permanent_storage_date,
             const nlohmann::json& metadata);

 private:
  bool filed_as_sales_or_purchase(std::string_view ksef_number);

  std::string subject_;
  SQLite::Statement existing_;
  SQLite::Statement insert_;
};

}  // namespace db
