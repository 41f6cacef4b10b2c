/*
 * Carries values between SQLite and JSON in both directions and builds updates from JSON values.
 * row_object() reads a row through column_json(), and prepare_update_by_id() fills its
 * placeholders through bind_json().
 */
#include "db/sql_json.h"

#include <SQLiteCpp/Column.h>
#include <sqlite3.h>

#include <limits>

namespace db {

nlohmann::json column_json(const SQLite::Column& column) {
  switch (column.getType()) {
    case SQLITE_INTEGER: return column.getInt64();
    case SQLITE_FLOAT: return column.getDouble();
    case SQLITE_NULL: return nullptr;
    default: return column.getString();
  }
}

nlohmann::json row_object(SQLite::Statement& query) {
  nlohmann::json row = nlohmann::json::object();
  for (int i = 0; i < query.getColumnCount(); ++i) row[query.getColumnName(i)] = column_json(query.getColumn(i));
  return row;
}

void bind_json(SQLite::Statement& query, int index, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: query.bind(index); break;
    case nlohmann::json::value_t::string: query.bind(index, value.get_ref<const std::string&>()); break;
    case nlohmann::json::value_t::boolean: query.bind(index, value.get<bool>() ? 1 : 0); break;
    case nlohmann::json::value_t::number_integer: query.bind(index, value.get<int64_t>()); break;
    case nlohmann::json::value_t::number_unsigned:
      // SQLite integers are signed 64-bit, so a value from 9223372036854775808 up is bound as a
      // double and may lose its last digits.
      if (value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        query.bind(index, static_cast<int64_t>(value.get<uint64_t>()));
      else
        query.bind(index, value.get<double>());
      break;
    case nlohmann::json::value_t::number_float: query.bind(index, value.get<double>()); break;
    // Arrays and objects are stored as compact JSON text; invalid UTF-8 is replaced instead of
    // throwing.
    default: query.bind(index, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)); break;
  }
}

// Returns the statement bound but not run. Table, column names and condition enter the SQL as they
// stand, so they must not come from input.
SQLite::Statement prepare_update_by_id(SQLite::Database& db, std::string_view table, const ColumnValues& columns,
                                       std::int64_t id, std::string_view condition) {
  std::string sets;
  // The trailing comma is valid because updated_at follows, even with no columns.
  for (const auto& [column, value] : columns) sets += column + " = ?, ";
  std::string where = "id = ?";
  // The brackets keep an OR in the condition from reaching rows with another id.
  if (!condition.empty()) where += " AND (" + std::string(condition) + ")";
  SQLite::Statement update(db, "UPDATE " + std::string(table) + " SET " + sets +
                                   "updated_at = CURRENT_TIMESTAMP WHERE " + where);
  int index = 1;
  for (const auto& [column, value] : columns) bind_json(update, index++, value);
  // With two columns the id is parameter 3.
  update.bind(index, id);
  return update;
}

}  // namespace db
