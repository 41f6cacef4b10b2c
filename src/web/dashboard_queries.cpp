/*
 * Runs two short read queries through db::with_db, which supplies the connection, and copies the
 * values out before the callback returns.
 */
#include "web/dashboard_queries.h"

#include "db/connection.h"

namespace web {

int64_t count_faktury_of_tab(const std::string& tab) {
  return db::with_db([&](SQLite::Database& conn) {
    SQLite::Statement q(conn, "SELECT n FROM faktury_tab_counts WHERE typ = ?");
    q.bind(1, tab);
    // A tab without a count row counts as 0.
    return q.executeStep() ? q.getColumn(0).getInt64() : int64_t{0};
  });
}

std::vector<StoredInvoice> get_last_faktury(int limit) {
  return db::with_db([&](SQLite::Database& conn) {
    // In SQLite a negative limit returns every row.
    SQLite::Statement q(conn, "SELECT ksef_number, typ FROM faktury ORDER BY rowid DESC LIMIT ?");
    q.bind(1, limit);
    std::vector<StoredInvoice> out;
    while (q.executeStep()) out.push_back({q.getColumn(0).getString(), q.getColumn(1).getString()});
    return out;
  });
}

}  // namespace web
