/*
 * Stores and reads catalogue products, one with_db call per operation. Insert and update share
 * bind_fields, so both statements must list the six editable columns in the same order. Rows are
 * read with SELECT * and go out as JSON objects, so callers depend on the table's column names.
 */
#include "db/product_store.h"

#include "db/connection.h"
#include "db/row_json.h"

namespace db {
namespace {

// Fills parameters 1 to 6; a statement's further parameters start at 7, as the id in
// update_product does. A missing price becomes NULL, while empty texts are stored as empty
// strings.
void bind_fields(SQLite::Statement& statement, const ProductFields& f) {
  statement.bind(1, f.name);
  statement.bind(2, f.unit);
  if (f.price_net) {
    statement.bind(3, *f.price_net);
  } else {
    statement.bind(3);
  }
  statement.bind(4, f.vat_rate);
  statement.bind(5, f.pkwiu);
  statement.bind(6, f.gtu);
}

}  // namespace

void init_products_table() {
  with_db([](SQLite::Database& db) {
    // An existing table is left as it is, so a column added here does not reach databases that
    // already have it. AUTOINCREMENT keeps the ids of deleted products from being given out again.
    db.exec(
        "CREATE TABLE IF NOT EXISTS products ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, unit TEXT DEFAULT 'szt.', price_net REAL,"
        " vat_rate TEXT DEFAULT '23', pkwiu TEXT, gtu TEXT,"
        " created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)");
  });
}

std::int64_t add_product(const ProductFields& fields) {
  return with_db([&](SQLite::Database& db) {
    SQLite::Statement insert(db, "INSERT INTO products (name, unit, price_net, vat_rate, pkwiu, gtu) VALUES (?, ?, ?, ?, ?, ?)");
    bind_fields(insert, fields);
    insert.exec();
    // The last row id belongs to the connection, so it is read in the same callback as the insert.
    return db.getLastInsertRowid();
  });
}

std::optional<nlohmann::json> get_product(std::int64_t id) {
  return with_db([&](SQLite::Database& db) -> std::optional<nlohmann::json> {
    SQLite::Statement query(db, "SELECT * FROM products WHERE id = ?");
    query.bind(1, id);
    if (!query.executeStep()) return std::nullopt;
    return row_to_json(query);
  });
}

std::vector<nlohmann::json> get_all_products(std::string_view search) {
  return with_db([&](SQLite::Database& db) {
    // instr on lower() matches the text literally (LIKE would read % and _ in it as wildcards);
    // SQLite's lower() folds A to Z only, and the BINARY order is the code-point order.
    SQLite::Statement query(db, "SELECT * FROM products WHERE ? = '' OR instr(lower(name), lower(?)) > 0 ORDER BY name, id");
    // The search text is bound twice: the first placeholder lets an empty search match every row,
    // the second does the matching.
    query.bind(1, std::string(search));
    query.bind(2, std::string(search));
    std::vector<nlohmann::json> rows;
    while (query.executeStep()) rows.push_back(row_to_json(query));
    return rows;
  });
}

std::int64_t count_products() {
  return with_db([](SQLite::Database& db) { return db.execAndGet("SELECT COUNT(*) FROM products").getInt64(); });
}

bool update_product(std::int64_t id, const ProductFields& fields) {
  return with_db([&](SQLite::Database& db) {
    SQLite::Statement update(db,
                             "UPDATE products SET name = ?, unit = ?, price_net = ?, vat_rate = ?, pkwiu = ?, gtu = ?,"
                             " updated_at = CURRENT_TIMESTAMP WHERE id = ?");
    // Replaces all six columns, so a caller changing one field has to pass the current values of
    // the others; a default-constructed field would overwrite what is stored.
    bind_fields(update, fields);
    update.bind(7, id);
    update.exec();
    return true;
  });
}

bool delete_product(std::int64_t id) {
  return with_db([&](SQLite::Database& db) {
    SQLite::Statement remove(db, "DELETE FROM products WHERE id = ?");
    remove.bind(1, id);
    remove.exec();
    // True means the statement ran without throwing, not that a row was removed.
    return true;
  });
}

}  // namespace db
