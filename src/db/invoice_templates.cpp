/*
 * Stores reusable invoice templates, each with a profile kept as JSON text, and logs which
 * template was used for which draft. Profiles are turned into text on writing and parsed back into
 * a "profile" object on reading. The functions that can mark a default first clear the flag on all
 * templates in the same transaction, which keeps at most one default. The template of a draft is
 * not stored on the draft but derived from its latest usage row.
 */
#include "db/invoice_templates.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "core/text.h"
#include "db/connection.h"
#include "db/draft_rows.h"
#include "db/sql_json.h"

namespace db {
namespace {

using nlohmann::json;

// A null profile is stored as "{}", which satisfies the NOT NULL column. Invalid UTF-8 is
// replaced, since dump would otherwise throw on it.
std::string profile_text(const json& profile) {
  return (profile.is_null() ? json::object() : profile).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Adds the parsed "profile" beside the raw profile_json. Parsing runs without exceptions, so text
// that is broken or holds something other than an object, such as "[1]", gives an empty object and
// one bad row can't fail the whole list.
json template_record(SQLite::Statement& query) {
  json record = row_object(query);
  const json& stored = record["profile_json"];
  json profile = stored.is_string() ? json::parse(stored.get<std::string>(), nullptr, false) : json();
  record["profile"] = profile.is_object() ? profile : json::object();
  return record;
}

// Touches every template, so it belongs inside the transaction that sets the new default;
// otherwise a failure in between would leave none.
void clear_default_flags(SQLite::Database& db) { db.exec("UPDATE invoice_templates SET is_default = 0"); }

}  // namespace

void init_invoice_templates_table() {
  with_db([](SQLite::Database& db) {
    SQLite::Transaction tx(db);
    db.exec(
        "CREATE TABLE IF NOT EXISTS invoice_templates ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " name TEXT NOT NULL,"
        " description TEXT,"
        " profile_json TEXT NOT NULL,"
        " is_default INTEGER DEFAULT 0,"
        " is_active INTEGER DEFAULT 1,"
        " schema_version INTEGER DEFAULT 1,"
        " created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,"
        " updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)");
    // Deleting a template removes its usages, while deleting a draft keeps the usage with a NULL
    // draft_id. SQLite applies both rules only on connections with foreign keys switched on.
    db.exec(
        "CREATE TABLE IF NOT EXISTS invoice_template_usages ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " template_id INTEGER NOT NULL,"
        " draft_id INTEGER,"
        " used_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,"
        " FOREIGN KEY (template_id) REFERENCES invoice_templates(id) ON DELETE CASCADE,"
        " FOREIGN KEY (draft_id) REFERENCES invoices_draft(id) ON DELETE SET NULL)");
    // The cascades from a deleted template or draft, and a draft's latest template, go by these.
    db.exec("CREATE INDEX IF NOT EXISTS idx_template_usages_template ON invoice_template_usages(template_id)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_template_usages_draft ON invoice_template_usages(draft_id, id)");
    tx.commit();
  });
}

std::int64_t create_invoice_template(std::string_view name, const json& profile, std::string_view description,
                                     bool is_default, std::int64_t schema_version) {
  return with_db([&](SQLite::Database& db) {
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    // Clearing comes before the insert, as it would otherwise wipe the new template's own flag.
    if (is_default) clear_default_flags(db);
    SQLite::Statement insert(db,
                             "INSERT INTO invoice_templates (name, description, profile_json, is_default, is_active,"
                             " schema_version) VALUES (?, ?, ?, ?, 1, ?)");
    insert.bind(1, core::trim(name));
    insert.bind(2, core::trim(description));
    insert.bind(3, profile_text(profile));
    insert.bind(4, is_default ? 1 : 0);
    insert.bind(5, schema_version);
    insert.exec();
    const std::int64_t id = db.getLastInsertRowid();
    tx.commit();
    return id;
  });
}

std::vector<json> list_invoice_templates(bool active_only) {
  return with_db([&](SQLite::Database& db) {
    // The default comes first, then the most recently updated; the id settles ties between equal
    // timestamps.
    SQLite::Statement query(db, std::string("SELECT * FROM invoice_templates") +
                                    (active_only ? " WHERE is_active = 1" : "") +
                                    " ORDER BY is_default DESC, updated_at DESC, id DESC");
    std::vector<json> templates;
    while (query.executeStep()) templates.push_back(template_record(query));
    return templates;
  });
}

std::optional<json> get_invoice_template(std::int64_t id) {
  return with_db([&](SQLite::Database& db) -> std::optional<json> {
    SQLite::Statement query(db, "SELECT * FROM invoice_templates WHERE id = ?");
    query.bind(1, id);
    if (!query.executeStep()) return std::nullopt;
    return template_record(query);
  });
}

// Only the fields that are set become columns, so an unset one keeps its stored value. With
// nothing set the result is false and the database is not opened. True means that a change was
// given, not that a row had this id.
bool update_invoice_template(std::int64_t id, const InvoiceTemplateChanges& changes) {
  ColumnValues columns;
  if (changes.name) columns.emplace_back("name", core::trim(*changes.name));
  if (changes.description) columns.emplace_back("description", core::trim(*changes.description));
  if (changes.profile) columns.emplace_back("profile_json", profile_text(*changes.profile));
  if (changes.is_default) columns.emplace_back("is_default", *changes.is_default ? 1 : 0);
  if (changes.is_active) columns.emplace_back("is_active", *changes.is_active ? 1 : 0);
  if (changes.schema_version) columns.emplace_back("schema_version", *changes.schema_version);
  if (columns.empty()) return false;
  with_db([&](SQLite::Database& db) {
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    // Only a change to true clears the other templates. Setting is_default to false affects this
    // row alone, and leaving it unset moves no flag.
    if (changes.is_default.value_or(false)) clear_default_flags(db);
    prepare_update_by_id(db, "invoice_templates", columns, id).exec();
    tx.commit();
  });
  return true;
}

// The result is true whether or not a row had this id.
bool delete_invoice_template(std::int64_t id) {
  with_db([&](SQLite::Database& db) {
    SQLite::Statement remove(db, "DELETE FROM invoice_templates WHERE id = ?");
    remove.bind(1, id);
    remove.exec();
  });
  return true;
}

bool set_default_invoice_template(std::int64_t id) {
  with_db([&](SQLite::Database& db) {
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    // Both updates share one transaction, so other connections never see the moment when no
    // template is the default.
    clear_default_flags(db);
    SQLite::Statement update(db,
                             "UPDATE invoice_templates SET is_default = 1, updated_at = CURRENT_TIMESTAMP WHERE id = ?");
    update.bind(1, id);
    update.exec();
    tx.commit();
  });
  return true;
}

// Works on the caller's connection and opens no transaction, so the usage can become part of a
// larger save and be rolled back with it.
void _insert_template_usage(SQLite::Database& db, std::int64_t template_id, std::optional<std::int64_t> draft_id) {
  SQLite::Statement insert(db, "INSERT INTO invoice_template_usages (template_id, draft_id) VALUES (?, ?)");
  insert.bind(1, template_id);
  if (draft_id)
    insert.bind(2, *draft_id);
  else
    insert.bind(2);
  // When no draft is given, the one-argument bind above has set draft_id to NULL.
  insert.exec();
}

bool track_invoice_template_usage(std::int64_t template_id, std::optional<std::int64_t> draft_id) {
  with_db([&](SQLite::Database& db) { _insert_template_usage(db, template_id, draft_id); });
  return true;
}

std::optional<std::int64_t> get_template_id_for_draft(std::int64_t draft_id) {
  return with_db([&](SQLite::Database& db) -> std::optional<std::int64_t> {
    // The latest usage is picked by id rather than used_at, because CURRENT_TIMESTAMP counts whole
    // seconds and two usages can share one.
    SQLite::Statement query(
        db, "SELECT template_id FROM invoice_template_usages WHERE draft_id = ? ORDER BY id DESC LIMIT 1");
    query.bind(1, draft_id);
    if (!query.executeStep()) return std::nullopt;
    return query.getColumn(0).getInt64();
  });
}

std::unordered_map<std::int64_t, std::int64_t> get_template_ids_of_drafts() {
  return with_db([](SQLite::Database& db) {
    // The ascending order decides the result: if draft 7 was used with template 3 and later with
    // template 5, the map ends with 7 -> 5, the same answer as get_template_id_for_draft. Usages
    // without a draft are skipped, having no key to go under.
    SQLite::Statement query(
        db, "SELECT draft_id, template_id FROM invoice_template_usages WHERE draft_id IS NOT NULL ORDER BY id");
    std::unordered_map<std::int64_t, std::int64_t> latest;  // a later usage replaces an earlier one
    while (query.executeStep()) latest[query.getColumn(0).getInt64()] = query.getColumn(1).getInt64();
    return latest;
  });
}

}  // namespace db
