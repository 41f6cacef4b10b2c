/*
 * Stores one part of an export as a single unit. The writer opens its connection and transaction
 * when constructed, add puts the metadata and then the XML into that transaction, and commit adds
 * the checkpoint before ending it, so the checkpoint can't get ahead of the rows it vouches for.
 */
#include "db/export_store.h"

#include "db/checkpoints.h"
#include "db/db_crypto.h"
#include "db/meta_store.h"
#include "db/report_extract_store.h"

namespace db {

void init_faktury_export_hwm_table() {
  with_db([](SQLite::Database& db) { db.exec("CREATE TABLE IF NOT EXISTS faktury_export_hwm (typ TEXT PRIMARY KEY, hwm_date TEXT)"); });
}

std::optional<std::string> get_export_checkpoint(std::string_view subject) {
  return with_db([&](SQLite::Database& db) { return read_checkpoint(db, Checkpoint::exported, subject); });
}

// The members are built in their declared order: the transaction and both statements need the open
// connection, and on destruction they go before it closes. The try covers the initialisers too, so
// a failed prepare or lock also reaches throw_db_error.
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
    // OR IGNORE reports 0 changed rows for a document already stored, so its extract isn't written
    // again.
    const bool inserted = insert_xml_.exec() > 0;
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
    if (checkpoint) write_checkpoint(connection_.db(), Checkpoint::exported, subject_, *checkpoint);
    transaction_.commit();
  } catch (const SQLite::Exception& e) {
    throw_db_error(e);
  }
}

}  // namespace db
