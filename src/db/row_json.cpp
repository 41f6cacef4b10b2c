/*
 * Picks the JSON type from each value's own SQLite type, since a column may mix types.
 */
#include "db/row_json.h"

namespace db {

nlohmann::json row_to_json(SQLite::Statement& query) {
  nlohmann::json row = nlohmann::json::object();
  for (int i = 0; i < query.getColumnCount(); ++i) {
    SQLite::Column column = query.getColumn(i);
    // Of two columns with the same name, the later value stays.
    nlohmann::json& value = row[column.getName()];
    if (column.isInteger()) {
      value = column.getInt64();
    } else if (column.isFloat()) {
      value = column.getDouble();
    } else if (column.isNull()) {
      value = nullptr;
    } else {
      value = column.getString();
    }
  }
  return row;
}

}  // namespace db
