/*
 * Turns the JSON fields of the issue form into a row of invoices_draft and runs the insert or
 * update on the caller's connection. The number is settled first: the given one, else the next one
 * for a new draft or the stored one for a rewrite. form_columns then builds the column values,
 * among them an encrypted JSON payload that repeats the named fields and also holds those without
 * a column. No transaction is opened here, so a caller whose writes must stand or fall together
 * opens one before calling.
 */
#include "db/draft_rows.h"

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "core/text.h"
#include "db/db_crypto.h"
#include "db/drafts.h"
#include "db/numbering.h"
#include "db/sql_json.h"

namespace db {
namespace {

using nlohmann::json;

constexpr const char* kTable = "invoices_draft";

// The named fields of a new draft, always written into its payload.
constexpr std::array<const char*, 9> NAMED_FIELDS = {"nip_seller", "seller_name", "seller_address_line1",
                                                     "invoice_type", "issue_date",  "due_date",
                                                     "currency",   "buyer_nip",   "buyer_name"};

// Further fields that also have a column of their own, written as empty text when absent.
constexpr std::array<const char*, 4> FURTHER_COLUMNS = {"seller_email", "seller_phone", "bank_account", "notes"};

bool is_named(std::string_view key) {
  return std::find(NAMED_FIELDS.begin(), NAMED_FIELDS.end(), key) != NAMED_FIELDS.end();
}

// Gives null for an absent key, so callers treat a missing field and an explicit null alike.
json field(const json& fields, const char* key) {
  const auto it = fields.find(key);
  return it == fields.end() ? json() : *it;
}

// Other values become their JSON text, so a NIP given as the number 123 reads "123". Invalid UTF-8
// inside them is replaced, where the default handler would throw.
std::string text_of(const json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return value.get<std::string>();
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// An array or a plain value must stop here: field() would find no key in it, and a draft without
// data would be stored.
const json& checked_fields(const json& fields) {
  if (!fields.is_object()) throw DbError("Dane faktury roboczej muszą być obiektem JSON.");
  return fields;
}

// The payload of a form save: the nine named fields and the number always, then every further
// field that is not blank.
json form_payload(const json& fields, const std::string& number, const std::string& buyer_nip) {
  json payload = json::object();
  for (const char* key : NAMED_FIELDS) payload[key] = field(fields, key);
  // Replaces the raw value the loop copied, so that payload and column hold the same trimmed text.
  payload["buyer_nip"] = buyer_nip;
  payload["invoice_number"] = number;
  for (const auto& [key, value] : fields.items())
    if (!is_named(key) && key != "invoice_number" && !_is_blank(value)) payload[key] = value;
  return payload;
}

// The columns a save of the issue form writes, stored values (encrypted where listed).
ColumnValues form_columns(const json& fields, const std::string& number) {
  const std::string buyer_nip = core::trim(text_of(field(fields, "buyer_nip")));
  ColumnValues columns = {{"invoice_number", number}};
  for (const char* key : NAMED_FIELDS)
    columns.emplace_back(key, key == std::string_view("buyer_nip") ? json(buyer_nip) : field(fields, key));
  columns.emplace_back("payload_json", _encode_payload(form_payload(fields, number, buyer_nip)));
  for (const char* key : FURTHER_COLUMNS) {
    const json value = field(fields, key);
    columns.emplace_back(key, value.is_null() ? json("") : value);
  }
  // The payload left _encode_payload encrypted already, so this pass over the columns skips it.
  for (auto& [column, value] : columns)
    if (column != "payload_json") value = _draft_column_value(column, value);
  return columns;
}

std::string given_number(const json& fields) {
  const json number = field(fields, "invoice_number");
  return number.is_null() ? "" : text_of(number);
}

}  // namespace

const ColumnSet& _draft_ksef_columns() {
  static const ColumnSet columns = {"ksef_send_status",      "ksef_session_reference", "ksef_invoice_reference",
                                    "ksef_number",           "ksef_last_code",         "ksef_last_description",
                                    "ksef_upo_reference",    "ksef_upo_hash",          "ksef_upo_xml",
                                    "ksef_upo_fetched_at",   "ksef_sent_at",           "ksef_last_check_at",
                                    "ksef_sent_xml"};
  return columns;
}

const ColumnSet& _draft_core_columns() {
  static const ColumnSet columns = [] {
    ColumnSet set = {"notes",        "status",        "currency",     "due_date",
                     "buyer_nip",    "buyer_name",    "issue_date",   "nip_seller",
                     "seller_name",  "bank_account",  "invoice_type", "seller_email",
                     "seller_phone", "seller_address_line1",          "invoice_number",
                     "total_net_amount", "total_vat_amount",          "total_gross_amount"};
    set.insert(_draft_ksef_columns().begin(), _draft_ksef_columns().end());
    return set;
  }();
  return columns;
}

bool _is_blank(const json& value) {
  if (value.is_null()) return true;
  if (value.is_string()) return core::trim(value.get_ref<const std::string&>()).empty();
  return false;
}

json _draft_column_value(std::string_view column, const json& value) {
  // The result of find is used unchecked: ENCRYPTED_COLUMNS must keep an entry for invoices_draft.
  const auto& listed = ENCRYPTED_COLUMNS.find(kTable)->second;
  if (value.is_null() || std::find(listed.begin(), listed.end(), column) == listed.end()) return value;
  return encrypt_value_json(value);
}

json _decode_payload(const std::string& stored) {
  if (core::trim(stored).empty()) return json::object();
  // With exceptions off, parse returns a discarded value for broken text. That is no object, so it
  // ends as {} just as an array or a number does.
  json payload = json::parse(decrypt_value(stored), nullptr, false);
  return payload.is_object() ? payload : json::object();
}

std::string _encode_payload(const json& payload) {
  return encrypt_value(payload.dump(-1, ' ', false, json::error_handler_t::replace));
}

void _exec_numbered(SQLite::Statement& statement, const std::string& number) {
  try {
    statement.exec();
  } catch (const SQLite::Exception& e) {
    // SQLite names the column in its message, as in "UNIQUE constraint failed:
    // invoices_draft.invoice_number". The text test keeps a UNIQUE failure on another column from
    // being reported as a duplicate number.
    if (e.getExtendedErrorCode() == SQLITE_CONSTRAINT_UNIQUE && std::strstr(e.what(), "invoice_number"))
      throw DuplicateInvoiceNumberError(number);
    throw;
  }
}

DraftRowWrite _insert_draft(SQLite::Database& db, const json& fields) {
  checked_fields(fields);
  std::string number = given_number(fields);
  if (number.empty()) number = _next_invoice_number(db, std::nullopt, "", std::nullopt);
  ColumnValues columns = form_columns(fields, number);
  columns.emplace_back("status", "draft");
  std::string names, marks;
  // Names and marks grow in step, giving "invoice_number, nip_seller" beside "?, ?". The names
  // come from constants in the code, not from the keys of `fields`; the values are bound.
  for (const auto& [column, value] : columns) {
    names += (names.empty() ? "" : ", ") + column;
    marks += marks.empty() ? "?" : ", ?";
  }
  SQLite::Statement insert(db, "INSERT INTO invoices_draft (" + names + ") VALUES (" + marks + ")");
  for (size_t i = 0; i < columns.size(); ++i) bind_json(insert, static_cast<int>(i + 1), columns[i].second);
  _exec_numbered(insert, number);
  // Must directly follow the insert on the same connection, as SQLite keeps the last row id per
  // connection.
  return {db.getLastInsertRowid(), number};
}

// The payload is built anew from `fields`, so a further field this save leaves out is gone from
// it; update_draft_invoice merges instead.
void _rewrite_draft(SQLite::Database& db, std::int64_t id, const json& fields, const std::string& stored_number) {
  checked_fields(fields);
  std::string number = given_number(fields);
  if (number.empty()) number = stored_number;
  SQLite::Statement update = prepare_update_by_id(db, kTable, form_columns(fields, number), id);
  _exec_numbered(update, number);
}

}  // namespace db
