// SQLite values as JSON and back: a column by its storage class (INTEGER -> integer, REAL ->
// float, TEXT -> string, NULL -> null), a row as an object keyed by column name, and a JSON
// value bound as a statement parameter.
#pragma once
#include <SQLiteCpp/Statement.h>

#include <nlohmann/json.hpp>

namespace db {

nlohmann::json column_json(const SQLite::Column& column);

// The current row of `query` as {column name: value}.
nlohmann::json row_object(SQLite::Statement& query);

// null -> NULL, string -> TEXT, integer -> INTEGER, float -> REAL, boolean -> 1/0, arrays and
// objects -> their JSON text.
void bind_json(SQLite::Statement& query, int index, const nlohmann::json& value);

}  // namespace db
