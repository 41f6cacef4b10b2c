/*
 * Runs one COUNT query after another on a single connection; if one fails, the caller gets a
 * DbError and no partial summary.
 */
#include "db/clear_summary.h"

#include "db/connection.h"
#include "db/draft_rows.h"

namespace db {

namespace {

// A COUNT without GROUP BY yields one row even for an empty table, so the step's result needs no
// test.
int64_t count(SQLite::Database& db, const std::string& sql) {
  SQLite::Statement query(db, sql);
  query.executeStep();
  return query.getColumn(0).getInt64();
}

}  // namespace

ClearSummary count_cleared_rows() {
  return with_db([](SQLite::Database& db) {
    ClearSummary s;
    s.invoices = count(db, "SELECT COUNT(*) FROM faktury_meta");
    s.documents = count(db, "SELECT COUNT(*) FROM faktury");
    s.payment_marks = count(db, "SELECT COUNT(*) FROM faktury WHERE payment_status = 1");
    s.drafts = count(db, "SELECT COUNT(*) FROM invoices_draft");
    s.drafts_sent = count(db, "SELECT COUNT(*) FROM invoices_draft WHERE " + SENT_DRAFTS_SQL);
    s.templates = count(db, "SELECT COUNT(*) FROM invoice_templates");
    s.contractors = count(db, "SELECT COUNT(*) FROM contractors");
    // The two tables are simply added: 3 rows and 4 rows give 7, even if the same firm is in both.
    s.suppliers = count(db, "SELECT (SELECT COUNT(*) FROM dostawcy) + (SELECT COUNT(*) FROM odbiorcy)");
    return s;
  });
}

}  // namespace db
