// The report extract of every stored XML (table faktury_extract): what the filtered lists and
// the statements read of the invoice, packed into one encrypted column. It is written in the
// same transaction as its XML, and triggers take it away when the XML is replaced or deleted;
// an extract that is missing or of another version is read again from the XML.
#pragma once
#include <SQLiteCpp/Database.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/fernet.h"
#include "invoice/report_extract.h"

namespace db {

// The stored form: the packed extract, encrypted ("ENC:" value).
std::string encode_report_extract(const invoice::ReportExtract& extract);
// nullopt for a value that does not decrypt or unpack (the XML is read instead).
std::optional<invoice::ReportExtract> decode_report_extract(std::string_view stored);

// The values one kind of report reads (every value is checked all the same): the filtered
// lists leave the statements' own values empty and the statements the lists' own (the amounts
// and the currency are read for both).
enum class ExtractPart { all, lists, statements };
// The same with the key given, for the many values of one report.
std::optional<invoice::ReportExtract> decode_report_extract(std::string_view stored, const core::Fernet& fernet,
                                                            ExtractPart part);

// Inserts or replaces the row of the invoice filed under the tab `typ`, stored form and the
// due date (kept in the clear for the dashboard's sort) given, inside the caller's transaction.
// Rows are kept in (typ, ksef_number) order, so that a report reads its tab's extracts in one
// sequential pass.
void write_report_extract(SQLite::Database& db, std::string_view typ, std::string_view ksef_number,
                          std::string_view stored, std::string_view due_date);
// The same from the extract itself.
void write_report_extract_of(SQLite::Database& db, std::string_view typ, std::string_view ksef_number,
                             const invoice::ReportExtract& extract);

// Start-up step: creates the table and its triggers, then reads the extract of every stored
// XML that has none of the current version (a store of an older version), with a console line.
void init_faktury_extract_table();

}  // namespace db
