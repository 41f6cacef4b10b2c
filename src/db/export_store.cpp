/*
 * Stores what one part of an export brought as a single unit and remembers how far each subject
 * has got. Constructing the writer opens a connection and takes the write lock, each add puts rows
 * into the open transaction, and commit adds the checkpoint before ending it. The checkpoint
 * therefore can't get ahead of the invoices it vouches for.
 */
#include "db/export_store.h"

#include "db/db_crypto.h"
#include "db/meta_store.h"
#include "db/report_extract_store.h"

namespace db {
namespace {

// A missing row and a NULL value both give nullopt, so a caller can't tell them apart.
std::optional<std::string> single_text(SQLite::Statement& query) {
  if (!query.executeStep() || query.getColumn(0).isNull()) return std::nullopt;
  return query.getColumn(0).getString();
}

}  // namespace

void init_faktury_export_hwm_table() {
  with_db([](SQLite::Database& db) { db.exec("CREATE TABLE IF NOT EXISTS faktury_export_hwm (typ TEXT PRIMARY KEY, hwm_date TEXT)"); });
}

std::optional<std::string> get_export_checkpoint(std::string_view subject) {
  return with_db([&](SQLite::Database& db) {
    SQLite::Statement query(db, "SELECT hwm_date FROM faktury_export_hwm WHERE typ = ?");
    query.bind(1, normalize_meta_subject_type(subject));
    return single_text(query);
  });
}

// The members are built in their declared order: the transaction and both statements need the open
// connection. The try around the initialisers also catches what they throw.
ExportPartWriter::ExportPartWriter(std::string_view subject, std::string_view tab) try
    : subject_(normalize_meta_subject_type(subject)),
      tab_(tab),
      connection_(get_db_connection()),
      transaction_(connection_.db(), SQLite::TransactionBehavior::IMMEDIATE),
      meta_(connection_.db(), subject_),
      insert_xml_(connection_.db(), "INSERT OR IGNORE INTO faktury (ksef_number, xml_data, typ) VALUES (?, ?, ?)") {
} catch (const SQLite::Exception& e) {
  throw_db_error(e);
}

bool ExportPartWriter::add(std::string_view ksef_number, const std::optional<std::string>& permanent_storage_date,
                           const nlohmann::json& metadata, const std::optional<std::string>& xml) {
  try {
    meta_.write(ksef_number, permanent_storage_date, metadata);
    if (!xml) return false;
    insert_xml_.bind(1, std::string(ksef_number));
    insert_xml_.bind(2, encrypt_value(*xml));
    insert_xml_.bind(3, tab_);
    // Zero changed rows means the number was already stored and the insert was ignored.
    const bool inserted = insert_xml_.exec() > 0;
    // SQLite refuses new bindings on a statement that has run until it is reset, so the next add
    // depends on this.
    insert_xml_.reset();
    // The report extract in the same transaction, as every stored document has it.
    if (inserted) write_report_extract_of(connection_.db(), tab_, ksef_number, invoice::read_report_extract(*xml));
    return inserted;
  } catch (const SQLite::Exception& e) {
    throw_db_error(e);
  }
}

void ExportPartWriter::commit(const std::optional<std::string>& checkpoint) {
  try {
    if (checkpoint) {
      SQLite::Statement query(connection_.db(), "INSERT OR REPLACE INTO faktury_export_hwm (typ, hwm_date) VALUES (?, ?)");
      query.bind(1, subject_);
      query.bind(2, *checkpoint);
      query.exec();
    }
    transaction_.commit();
  } catch (const SQLite::Exception& e) {
    throw_db_error(e);
  }
}

}  // namespace db
