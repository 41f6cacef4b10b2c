// Pieces the draft store's files share: which columns are which, blank values, column
// encryption, and the writes that run on the caller's connection inside its transaction (the
// single operations and the one-transaction save both use them).
#pragma once
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "db/drafts.h"

namespace db {

using ColumnSet = std::set<std::string, std::less<>>;

// The SQL condition of the drafts the list shows: all but those KSeF accepted with a number.
inline const std::string LISTED_DRAFTS_SQL =
    "NOT (lower(coalesce(ksef_send_status, '')) = 'accepted'"
    " AND trim(coalesce(ksef_number, ''), ' ' || char(9, 10, 11, 12, 13)) <> '')";
// Those of them that hold a UPO: the condition of a partial index, which queries repeat as it is.
inline const std::string LISTED_DRAFTS_WITH_UPO_SQL = "ksef_upo_xml <> '' AND " + LISTED_DRAFTS_SQL;
// The drafts KSeF accepted with a number (the kept record of sent invoices), and those of them
// with a UPO: conditions of partial indexes as well.
inline const std::string SENT_DRAFTS_SQL = "NOT " + LISTED_DRAFTS_SQL;
inline const std::string SENT_DRAFTS_WITH_UPO_SQL = "ksef_upo_xml <> '' AND " + SENT_DRAFTS_SQL;
// The columns of a row of the draft list and of the list of sent invoices, in the order the
// store reads them; the list indexes hold every one of them, so the wide rows are never read.
inline const std::string DRAFT_LIST_COLUMNS =
    "id, invoice_number, invoice_type, issue_date, buyer_name, buyer_nip, total_gross_amount, created_at,"
    " updated_at, status, ksef_send_status, ksef_number, ksef_last_code, ksef_last_description, currency";
// The drafts a new send may take: neither accepted nor possibly held by KSeF (being sent or
// processed with a session reference stored); may_be_held_by_ksef says the same in C++.
inline const std::string CLAIMABLE_DRAFTS_SQL =
    "lower(trim(coalesce(ksef_send_status, ''))) <> 'accepted'"
    " AND NOT (lower(trim(coalesce(ksef_send_status, ''))) IN ('sending', 'processing')"
    " AND trim(coalesce(ksef_session_reference, '')) <> '')";

// The twelve KSeF columns and the XML sent to KSeF.
const ColumnSet& _draft_ksef_columns();
// Columns an update writes directly; every other field lives in the payload only.
const ColumnSet& _draft_core_columns();

// null, or a value whose text form is empty after trimming white space (0 and [] are not blank).
bool _is_blank(const nlohmann::json& value);

// The value as stored in the column: encrypted when ENCRYPTED_COLUMNS lists the column for
// invoices_draft and the value is neither null nor empty text.
nlohmann::json _draft_column_value(std::string_view column, const nlohmann::json& value);

// The stored payload decrypted and decoded; {} when it is empty, does not decrypt or decode.
nlohmann::json _decode_payload(const std::string& stored);
// JSON text with non-ASCII characters as themselves, encrypted.
std::string _encode_payload(const nlohmann::json& payload);

struct DraftRowWrite {
  std::int64_t id = 0;
  std::string invoice_number;
};

// Inserts a new draft from the fields (a missing or empty invoice_number gets the next number).
DraftRowWrite _insert_draft(SQLite::Database& db, const nlohmann::json& fields);
// Replaces every field of an existing draft the issue form writes (its number kept when the
// fields carry none); status, totals and the KSeF columns stay.
void _rewrite_draft(SQLite::Database& db, std::int64_t id, const nlohmann::json& fields,
                    const std::string& stored_number);

void _insert_item(SQLite::Database& db, std::int64_t invoice_id, std::int64_t line_number, const nlohmann::json& item);
void _delete_items(SQLite::Database& db, std::int64_t invoice_id);
void _recompute_totals(SQLite::Database& db, std::int64_t invoice_id);
void _write_totals(SQLite::Database& db, std::int64_t invoice_id, const DraftTotals& totals);

void _insert_template_usage(SQLite::Database& db, std::int64_t template_id, std::optional<std::int64_t> draft_id);

// Runs a statement that writes invoice_number; the UNIQUE failure on it becomes
// DuplicateInvoiceNumberError for `number`.
void _exec_numbered(SQLite::Statement& statement, const std::string& number);

}  // namespace db
