/*
 * Creates, reads, changes, deletes and lists invoice drafts, and words the errors that refuse a
 * save. A draft's data lies in two places of its row: in columns, which serve the lists and the
 * KSeF state, and in an encrypted JSON payload, whose non-blank values win when a single draft is
 * read. Writes open an IMMEDIATE transaction and commit last, so an exception or an early return
 * leaves the database as it was. Deleting and saving with items first read the stored send status
 * and refuse a draft that is being sent, processed or accepted.
 */
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <unordered_map>

#include "core/parallel_for.h"
#include "core/text.h"
#include "db/connection.h"
#include "db/db_crypto.h"
#include "db/draft_rows.h"
#include "db/drafts.h"
#include "db/numbering.h"
#include "db/sql_json.h"

namespace db {
namespace {

using nlohmann::json;

// Written by the KSeF state operations and the totals only: never copied into the payload.
bool stays_out_of_payload(const std::string& column) {
  // If an update copied such a value into the payload, get_draft_invoice_by_id would lay it over
  // the column and go on showing it after the column had changed.
  return column == "status" || column.starts_with("total_") || _draft_ksef_columns().contains(column);
}

struct StoredDraft {
  std::string ksef_send_status;
  std::string invoice_number;
};

// A NULL column reads as empty text, so a draft without a send status counts as not locked.
std::optional<StoredDraft> stored_draft(SQLite::Database& db, std::int64_t id) {
  SQLite::Statement query(db, "SELECT ksef_send_status, invoice_number FROM invoices_draft WHERE id = ?");
  query.bind(1, id);
  if (!query.executeStep()) return std::nullopt;
  return StoredDraft{query.getColumn(0).getString(), query.getColumn(1).getString()};
}

std::string stored_payload(SQLite::Database& db, std::int64_t id) {
  SQLite::Statement query(db, "SELECT payload_json FROM invoices_draft WHERE id = ?");
  query.bind(1, id);
  return query.executeStep() ? query.getColumn(0).getString() : std::string();
}

}  // namespace

DraftNotFoundError::DraftNotFoundError() : DbError("Edytowany szkic nie istnieje.") {}
DraftLockedError::DraftLockedError() : DbError("Nie mozna edytowac faktury wyslanej/przyjetej w KSeF.") {}
// The base class is built before the member, so the message still reads `number` before it is
// moved from.
DuplicateInvoiceNumberError::DuplicateInvoiceNumberError(std::string number)
    : DbError("Faktura o numerze \"" + number + "\" juz istnieje. Zmien numer faktury (albo edytuj istniejacy szkic)."),
      invoice_number(std::move(number)) {}

// Brings the stored status to one form, so that " Accepted " compares equal to "accepted" in the
// checks below.
std::string draft_send_state(std::string_view ksef_send_status) {
  std::string status = core::trim(ksef_send_status);
  for (auto& c : status) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return status;
}

bool is_draft_ksef_locked(std::string_view ksef_send_status) {
  const std::string status = draft_send_state(ksef_send_status);
  return status == "sending" || status == "processing" || status == "accepted";
}

// Narrower than is_draft_ksef_locked: "processing" without a session reference gives false, and so
// does "accepted".
bool may_be_held_by_ksef(std::string_view ksef_send_status, std::string_view session_reference) {
  const std::string status = draft_send_state(ksef_send_status);
  return (status == "sending" || status == "processing") && !core::trim(session_reference).empty();
}

// The columns give the base and the payload is laid over it: with buyer_name "A" in the column and
// "B" in the payload the result holds "B", while a blank payload value leaves "A".
std::optional<json> get_draft_invoice_by_id(std::int64_t id) {
  auto row = with_db([&](SQLite::Database& db) -> std::optional<json> {
    SQLite::Statement query(db, "SELECT * FROM invoices_draft WHERE id = ?");
    query.bind(1, id);
    if (!query.executeStep()) return std::nullopt;
    return row_object(query);
  });
  if (!row) return std::nullopt;
  // Taken out before decrypt_row, so that the raw payload neither passes through the column
  // decryption nor reaches the caller.
  const json stored = (*row)["payload_json"];
  row->erase("payload_json");
  json draft = decrypt_row("invoices_draft", std::move(*row));
  const json payload = stored.is_string() ? _decode_payload(stored.get<std::string>()) : json::object();
  for (const auto& [key, value] : payload.items())
    if (!_is_blank(value)) draft[key] = value;
  return draft;
}

namespace {

// The number of DRAFT_LIST_COLUMNS, which read_list_row reads in their order.
constexpr int LIST_COLUMN_COUNT = 15;

// The positions follow DRAFT_LIST_COLUMNS: a column added or moved there has to change here too,
// and LIST_COLUMN_COUNT with it.
DraftListRow read_list_row(SQLite::Statement& query) {
  DraftListRow row;
  row.id = query.getColumn(0).getInt64();
  row.invoice_number = query.getColumn(1).getString();
  row.invoice_type = query.getColumn(2).getString();
  row.issue_date = query.getColumn(3).getString();
  row.buyer_name = query.getColumn(4).getString();
  row.buyer_nip = query.getColumn(5).getString();
  row.total_gross_amount = query.getColumn(6).getDouble();
  row.created_at = query.getColumn(7).getString();
  row.updated_at = query.getColumn(8).getString();
  row.status = query.getColumn(9).getString();
  row.ksef_send_status = query.getColumn(10).getString();
  row.ksef_number = query.getColumn(11).getString();
  // getInt64 would turn NULL into 0, so a draft without a code keeps the field's default instead.
  if (!query.getColumn(12).isNull()) row.ksef_last_code = query.getColumn(12).getInt64();
  row.ksef_last_description = query.getColumn(13).getString();
  row.currency = query.getColumn(14).getString();
  return row;
}

// The ids of the rows `condition` selects (a partial index's condition, repeated as it is).
std::unordered_map<std::int64_t, std::string> upos_where(SQLite::Database& db, const std::string& condition,
                                                         bool with_text) {
  // Without the text the map serves as a set of ids, and the wide XML is not fetched.
  SQLite::Statement upos(db, std::string("SELECT id") + (with_text ? ", ksef_upo_xml" : "") +
                                 " FROM invoices_draft WHERE " + condition);
  std::unordered_map<std::int64_t, std::string> by_id;
  while (upos.executeStep()) by_id[upos.getColumn(0).getInt64()] = with_text ? upos.getColumn(1).getString() : "";
  return by_id;
}

// A Fernet decryption costs microseconds: a list of thousands is decrypted on a few threads.
void decrypt_list_rows(std::vector<DraftListRow>& rows) {
  std::optional<core::Fernet> fernet;
  try {
    fernet.emplace(_get_fernet());
  } catch (const DbError&) {
    return;  // no key: values are handed on as stored
  }
  // Each thread writes new strings instead of replacing the rows' (made by this thread): threads
  // that free one another's memory queue on the allocator's lock.
  std::vector<std::string> names(rows.size()), upos(rows.size());
  // Each index writes its own two slots and just reads its row, so the threads need no lock on the
  // strings.
  core::parallel_for(rows.size(), [&](size_t i) {
    names[i] = decrypt_value(rows[i].buyer_name, *fernet);
    if (!rows[i].ksef_upo_xml.empty()) upos[i] = decrypt_value(rows[i].ksef_upo_xml, *fernet);
  });
  for (size_t i = 0; i < rows.size(); ++i) {
    rows[i].buyer_name.swap(names[i]);
    rows[i].ksef_upo_xml.swap(upos[i]);
  }
}

}  // namespace

std::vector<DraftListRow> get_all_draft_invoices() {
  std::vector<DraftListRow> rows = with_db([](SQLite::Database& db) {
    std::vector<DraftListRow> listed;
    SQLite::Statement query(db, "SELECT " + DRAFT_LIST_COLUMNS + " FROM invoices_draft WHERE " +
                                    LISTED_DRAFTS_SQL + " ORDER BY created_at DESC, id DESC");
    while (query.executeStep()) listed.push_back(read_list_row(query));
    // The UPO text comes from a second query because DRAFT_LIST_COLUMNS leaves it out; the two
    // results are joined by id.
    auto upo_by_id = upos_where(db, LISTED_DRAFTS_WITH_UPO_SQL, true);
    if (!upo_by_id.empty())
      for (auto& row : listed)
        if (const auto it = upo_by_id.find(row.id); it != upo_by_id.end()) {
          row.ksef_upo_xml = std::move(it->second);
          row.has_upo = true;
        }
    return listed;
  });
  decrypt_list_rows(rows);
  return rows;
}

std::vector<DraftListRow> get_sent_draft_invoices() {
  std::vector<DraftListRow> rows = with_db([](SQLite::Database& db) {
    std::vector<DraftListRow> sent;
    SQLite::Statement query(db, "SELECT " + DRAFT_LIST_COLUMNS + ", ksef_sent_at FROM invoices_draft WHERE " +
                                    SENT_DRAFTS_SQL + " ORDER BY ksef_sent_at DESC, id DESC");
    while (query.executeStep()) {
      DraftListRow& row = sent.emplace_back(read_list_row(query));
      // The shared columns take positions 0 to 14, so ksef_sent_at, selected right after them,
      // sits at 15.
      row.ksef_sent_at = query.getColumn(LIST_COLUMN_COUNT).getString();
    }
    const auto with_upo = upos_where(db, SENT_DRAFTS_WITH_UPO_SQL, false);
    for (auto& row : sent) row.has_upo = with_upo.contains(row.id);
    return sent;
  });
  decrypt_list_rows(rows);
  return rows;
}

// The write lock is held from the start, so no other writer can take the same number between its
// choice and the insert.
std::int64_t create_draft_invoice(const json& fields) {
  return with_db([&](SQLite::Database& db) {
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    const DraftRowWrite written = _insert_draft(db, fields);
    tx.commit();
    return written.id;
  });
}

// Changes just the given keys: notes goes to its column and the payload, ksef_number to its column
// alone, a key without a column to the payload alone. Each key lands in at least one of them, so
// the UPDATE has something to set. A true result does not prove that the id exists.
bool update_draft_invoice(std::int64_t id, const json& fields) {
  if (!fields.is_object() || fields.empty()) return false;
  return with_db([&](SQLite::Database& db) {
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    ColumnValues columns;
    json payload_changes = json::object();
    for (const auto& [key, value] : fields.items()) {
      const bool core_column = _draft_core_columns().contains(key);
      if (core_column) columns.emplace_back(key, _draft_column_value(key, value));
      if (!core_column || !stays_out_of_payload(key)) payload_changes[key] = value;
    }
    if (!payload_changes.empty()) {
      // A value given blank is a value the user cleared: its key goes, so the column (or
      // nothing) shows through instead of the older payload value.
      json payload = _decode_payload(stored_payload(db, id));
      for (const auto& [key, value] : payload_changes.items()) {
        if (_is_blank(value))
          payload.erase(key);
        else
          payload[key] = value;
      }
      columns.emplace_back("payload_json", _encode_payload(payload));
    }
    SQLite::Statement update = prepare_update_by_id(db, "invoices_draft", columns, id);
    const auto number = fields.find("invoice_number");
    _exec_numbered(update, number != fields.end() && number->is_string() ? number->get<std::string>() : "");
    tx.commit();
    return true;
  });
}

// False means that the draft is locked or a DbError occurred; an id that does not exist gives
// true. Check and delete share one transaction, so no other writer can change the status between
// them.
bool delete_draft_invoice(std::int64_t id) {
  try {
    return with_db([&](SQLite::Database& db) {
      SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
      const auto draft = stored_draft(db, id);
      if (draft && is_draft_ksef_locked(draft->ksef_send_status)) return false;
      SQLite::Statement remove(db, "DELETE FROM invoices_draft WHERE id = ?");
      remove.bind(1, id);
      remove.exec();
      tx.commit();
      return true;
    });
  } catch (const DbError&) {
    return false;
  }
}

SavedDraft save_draft_with_items(const DraftSave& save) {
  const SavedDraft saved = with_db([&](SQLite::Database& db) {
    // IMMEDIATE takes the write lock before the first read: a second save of the same draft
    // waits here and then sees this one's result, never half of it.
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    SavedDraft result;
    if (save.draft_id) {
      const auto draft = stored_draft(db, *save.draft_id);
      if (!draft) throw DraftNotFoundError();
      if (is_draft_ksef_locked(draft->ksef_send_status)) throw DraftLockedError();
      _rewrite_draft(db, *save.draft_id, save.fields, draft->invoice_number);
      result.id = *save.draft_id;
      _delete_items(db, result.id);
    } else {
      const DraftRowWrite written = _insert_draft(db, save.fields);
      result.id = written.id;
      result.created = true;
    }
    std::int64_t line = 1;
    for (const auto& item : save.items) _insert_item(db, result.id, line++, item);
    // Stands after the item loop, since _recompute_totals gets just the id and so has to work from
    // the stored rows.
    if (save.totals) _write_totals(db, result.id, *save.totals);
    else _recompute_totals(db, result.id);
    if (save.template_id) _insert_template_usage(db, *save.template_id, result.id);
    SQLite::Statement number(db, "SELECT invoice_number FROM invoices_draft WHERE id = ?");
    number.bind(1, result.id);
    if (number.executeStep()) result.invoice_number = number.getColumn(0).getString();
    tx.commit();
    return result;
  });
  // Runs after the commit, so a save that was rolled back leaves the counter alone, and so does
  // the rewrite of an existing draft. A type that is missing or not text is passed as empty text.
  if (saved.created) {
    const auto type = save.fields.find("invoice_type");
    raise_invoice_counter_after_save(type != save.fields.end() && type->is_string() ? type->get<std::string>() : "",
                                     saved.invoice_number);
  }
  return saved;
}

}  // namespace db
