// What the export synchronisation keeps: the invoices one part of a KSeF package brought
// (metadata and XML) written together with the subject's export checkpoint in one transaction,
// and that checkpoint itself (faktury_export_hwm: metadata and XML are complete up to it).
#pragma once
#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "db/meta_writer.h"

namespace db {

void init_faktury_export_hwm_table();

std::optional<std::string> get_export_checkpoint(std::string_view subject);

// One transaction on a connection of its own. Rows are written as they are added; nothing of
// them stays unless commit() runs (a crash or an error rolls them back).
class ExportPartWriter {
 public:
  ExportPartWriter(std::string_view subject, std::string_view tab);

  // The metadata as save_faktura_meta stores it, and the XML (when given) under the tab as
  // save_invoice_to_db does: an invoice already stored keeps its row. True when the XML is new.
  bool add(std::string_view ksef_number, const std::optional<std::string>& permanent_storage_date,
           const nlohmann::json& metadata, const std::optional<std::string>& xml);
  // Writes the checkpoint (when given) and commits.
  void commit(const std::optional<std::string>& checkpoint);

 private:
  std::string subject_, tab_;
  DbConnection connection_;
  SQLite::Transaction transaction_;
  MetaWriter meta_;
  SQLite::Statement insert_xml_;
};

}  // namespace db
