// The KSeF sending state of a draft: written by the send job and the status refresh, read by
// the list and the status endpoint.
#include <SQLiteCpp/Statement.h>

#include "db/connection.h"
#include "db/db_crypto.h"
#include "db/draft_rows.h"
#include "db/drafts.h"
#include "db/sql_json.h"

namespace db {

using nlohmann::json;

namespace {

// Picks the status and the KSeF columns out of `fields` and brings each value into its stored
// form, encrypted where the column calls for it. Other keys are dropped without an error, and
// anything but an object gives an empty list.
ColumnValues ksef_state_columns(const json& fields) {
  ColumnValues columns;
  if (!fields.is_object()) return columns;
  for (const auto& [key, value] : fields.items())
    if (key == "status" || _draft_ksef_columns().contains(key)) columns.emplace_back(key, _draft_column_value(key, value));
  return columns;
}

}  // namespace

// False means that no usable field was given and nothing was written. True does not prove that the
// row exists: the count of changed rows is not looked at.
bool update_draft_ksef_state(std::int64_t id, const json& fields) {
  const ColumnValues columns = ksef_state_columns(fields);
  if (columns.empty()) return false;
  with_db([&](SQLite::Database& db) { prepare_update_by_id(db, "invoices_draft", columns, id).exec(); });
  return true;
}

// Test and write are one UPDATE, so no other writer can change the row between them. The condition
// sees the row as it was before the change: "sending" with the session reference "S1" stored
// matches nothing and gives false, although this same statement would clear the reference.
bool claim_draft_for_ksef_send(std::int64_t id, const json& fields) {
  ColumnValues columns = ksef_state_columns(fields);
  // Values left from an earlier attempt would read as those of the new send. A key the caller
  // passes is skipped, as its column is in the list already.
  for (const char* cleared : {"ksef_session_reference", "ksef_invoice_reference", "ksef_last_code"})
    if (!fields.contains(cleared)) columns.emplace_back(cleared, nullptr);
  return with_db([&](SQLite::Database& db) {
    return prepare_update_by_id(db, "invoices_draft", columns, id, CLAIMABLE_DRAFTS_SQL).exec() == 1;
  });
}

std::optional<json> get_draft_ksef_state(std::int64_t id) {
  auto state = with_db([&](SQLite::Database& db) -> std::optional<json> {
    SQLite::Statement query(db,
                            "SELECT id, ksef_send_status, ksef_session_reference, ksef_invoice_reference, ksef_number,"
                            " ksef_last_code, ksef_last_description, ksef_upo_reference, ksef_upo_hash, ksef_upo_xml,"
                            " ksef_upo_fetched_at, ksef_sent_at, ksef_last_check_at, status, updated_at"
                            " FROM invoices_draft WHERE id = ?");
    query.bind(1, id);
    if (!query.executeStep()) return std::nullopt;
    return row_object(query);
  });
  if (!state) return std::nullopt;
  return decrypt_row("invoices_draft", std::move(*state));
}

// An accepted status with a non-blank number is what SENT_DRAFTS_SQL selects, so this write moves
// the draft from the draft list to the sent one.
bool mark_draft_as_sent(std::int64_t id, std::string_view ksef_number, const std::optional<std::string>& session_reference,
                        const std::optional<std::string>& invoice_reference) {
  json fields = {{"status", "sent"}, {"ksef_send_status", "accepted"}, {"ksef_number", std::string(ksef_number)}};
  // References already stored are part of the official record: a call without them keeps them.
  if (session_reference) fields["ksef_session_reference"] = *session_reference;
  if (invoice_reference) fields["ksef_invoice_reference"] = *invoice_reference;
  return update_draft_ksef_state(id, fields);
}

}  // namespace db
