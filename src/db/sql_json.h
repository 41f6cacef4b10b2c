// SQLite values as JSON and back: a column by its storage class (INTEGER -> integer, REAL ->
// float, TEXT -> string, NULL -> null), a row as an object keyed by column name, and a JSON
// value bound as a statement parameter.
#pragma once
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace db {

nlohmann::json column_json(const SQLite::Column& column);

// The current row of `query` as {column name: value}.
nlohmann::json row_object(SQLite::Statement& query);

// null -> NULL, string -> TEXT, integer -> INTEGER, float -> REAL, boolean -> 1/0, arrays and
// objects -> their JSON text.
void bind_json(SQLite::Statement& query, int index, const nlohmann::json& value);

// Column name -> value, in the order they are written.
using ColumnValues = std::vector<std::pair<std::string, nlohmann::json>>;

// "UPDATE <table> SET <column> = ?, ..., updated_at = CURRENT_TIMESTAMP WHERE id = ?" with the
// values bound, ready to run; a condition, when given, is added with AND. Table and column names
// and the condition come only from the caller's own constants.
SQLite::Statement prepare_update_by_id(SQLite::Database& db, std::string_view table, const ColumnValues& columns,
                                       std::int64_t id, std::string_view condition = {});

}  // namespace db
