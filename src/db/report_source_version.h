// A number that changes with every committed write to what the reports read of a tab: the
// faktury rows (numbers, tabs, payment marks, documents) and their storage dates in
// faktury_meta. Triggers raise it inside the writing transaction, so a reader that sees the same
// number before and after reading has read one unchanged state of those tables. Writes to the
// report extracts alone raise nothing: an extract holds what its document gives, and a report
// reads the document itself where the extract is missing, so such a write changes no report.
#pragma once
#include <SQLiteCpp/Database.h>

#include <cstdint>

namespace db {

// Creates the counter and its triggers (inside the caller's transaction). A new store's
// counter starts at a random value, so that two stores opened one after the other at the same
// path do not show the same number for different contents.
void add_report_source_version(SQLite::Database& db);

std::int64_t report_source_version(SQLite::Database& db);

}  // namespace db
