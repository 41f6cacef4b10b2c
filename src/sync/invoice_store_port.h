// What synchronisation needs of the downloaded-invoice store: the checkpoints, the metadata
// rows and the FA XML documents, and for the export one transaction per package part. The
// database store fills it; tests use one in memory.
#pragma once
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace invoice_sync {

struct MetaRow {
  std::string ksef_number;
  std::string permanent_storage_date;
  nlohmann::json metadata;  // the KSeF metadata object, whole
};

// An invoice of an export package: its metadata and, unless the package left it out, its XML.
struct ExportedInvoice {
  std::string ksef_number;
  std::string permanent_storage_date;
  nlohmann::json metadata;
  std::optional<std::string> xml;
};

// One transaction: what one part of a package brought, and the subject's export checkpoint.
class PartWriter {
 public:
  virtual ~PartWriter() = default;  // without commit() nothing of it is kept
  // True when the invoice's XML was not stored before (what a run reports as brought).
  virtual bool add(const ExportedInvoice& invoice) = 0;
  virtual void commit(const std::optional<std::string>& checkpoint) = 0;
};

class InvoiceStorePort {
 public:
  virtual ~InvoiceStorePort() = default;

  // The subject's checkpoint ("Subject1".."Subject4"), nothing when none was saved.
  virtual std::optional<std::string> get_last_hwm_date(const std::string& subject) = 0;
  // Saves one page of metadata rows and, when given, the subject's new checkpoint.
  virtual void save_meta_page(const std::string& subject, const std::vector<MetaRow>& rows,
                              const std::optional<std::string>& checkpoint) = 0;
  virtual void save_faktura_meta_hwm(const std::string& subject, const std::string& date) = 0;

  // KSeF numbers of the subject's metadata rows without a stored XML, oldest first, at most `limit`.
  virtual std::vector<std::string> get_missing_xml_ksef_numbers(const std::string& subject, int limit) = 0;
  virtual int get_missing_xml_count(const std::string& subject) = 0;
  // Stores the XML under the tab number; an already stored XML is kept.
  virtual void save_invoice_to_db(const std::string& ksef_number, const std::string& xml, const std::string& tab) = 0;

  // The subject's export checkpoint: its metadata and XML are complete up to it.
  virtual std::optional<std::string> get_export_checkpoint(const std::string& subject) = 0;
  // The oldest storage date of the subject's metadata rows without a stored XML.
  virtual std::optional<std::string> get_oldest_missing_xml_date(const std::string& subject) = 0;
  // Invoices are filed under the subject and, for their XML, the tab number.
  virtual std::unique_ptr<PartWriter> begin_part(const std::string& subject, const std::string& tab) = 0;
};

// The store of the program's database.
std::shared_ptr<InvoiceStorePort> database_invoice_store();

}  // namespace invoice_sync
