// One result row of a query as a JSON object keyed by column name.
#pragma once
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <nlohmann/json.hpp>

namespace db {

// INTEGER → JSON integer, REAL → JSON float, TEXT (and BLOB) → string, NULL → null.
nlohmann::json row_to_json(SQLite::Statement& query);

}  // namespace db
