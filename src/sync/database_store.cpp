// The invoice store of the program's database behind the synchronisation's store port.
#include "db/export_store.h"
#include "db/invoice_store.h"
#include "db/meta_store.h"
#include "sync/invoice_store_port.h"

namespace invoice_sync {
namespace {

// Puts the database's export writer behind the PartWriter port, one writer per part. The result of
// add is passed through because the package import counts true as XML new to the store.
class DatabasePartWriter : public PartWriter {
 public:
  DatabasePartWriter(const std::string& subject, const std::string& tab) : writer_(subject, tab) {}
  bool add(const ExportedInvoice& invoice) override {
    return writer_.add(invoice.ksef_number, invoice.permanent_storage_date, invoice.metadata, invoice.xml);
  }
  void commit(const std::optional<std::string>& checkpoint) override { writer_.commit(checkpoint); }

 private:
  // Held by value, so it lives exactly as long as the part that the caller owns.
  db::ExportPartWriter writer_;
};

// Holds no data of its own: each method forwards to a database function, so separate instances
// work on the same store.
class DatabaseInvoiceStore : public InvoiceStorePort {
 public:
  std::optional<std::string> get_last_hwm_date(const std::string& subject) override {
    return db::get_last_hwm_date(subject);
  }
  // The page and its checkpoint in one transaction, so that a crash never keeps a checkpoint
  // past objects that were not stored, and a page costs one commit rather than one per object.
  void save_meta_page(const std::string& subject, const std::vector<MetaRow>& rows,
                      const std::optional<std::string>& checkpoint) override {
    std::vector<db::MetaPageRow> page;
    page.reserve(rows.size());
    // The fields are matched by position, so this order must follow the members of
    // db::MetaPageRow.
    for (const auto& row : rows) page.push_back({row.ksef_number, row.permanent_storage_date, row.metadata});
    // A page without rows is passed on as well, so its checkpoint still reaches the database.
    db::save_faktura_meta_page(subject, page, checkpoint);
  }
  void save_faktura_meta_hwm(const std::string& subject, const std::string& date) override {
    db::save_faktura_meta_hwm(subject, date);
  }
  std::vector<std::string> get_missing_xml_ksef_numbers(const std::string& subject, int limit) override {
    return db::get_missing_xml_ksef_numbers(subject, limit);
  }
  int get_missing_xml_count(const std::string& subject) override {
    // The port counts in int, so the database's count is narrowed here.
    return static_cast<int>(db::get_missing_xml_count(subject));
  }
  void save_invoice_to_db(const std::string& ksef_number, const std::string& xml, const std::string& tab) override {
    db::save_invoice_to_db(ksef_number, xml, tab);
  }
  std::optional<std::string> get_export_checkpoint(const std::string& subject) override {
    return db::get_export_checkpoint(subject);
  }
  std::optional<std::string> get_oldest_missing_xml_date(const std::string& subject) override {
    return db::get_oldest_missing_xml_date(subject);
  }
  std::unique_ptr<PartWriter> begin_part(const std::string& subject, const std::string& tab) override {
    // The caller owns the writer and begins a new one after each commit; the package import does
    // this as it moves through the parts.
    return std::make_unique<DatabasePartWriter>(subject, tab);
  }
};

}  // namespace

// Every call creates a new adapter, which costs little because it has no state to load or share.
std::shared_ptr<InvoiceStorePort> database_invoice_store() { return std::make_shared<DatabaseInvoiceStore>(); }

}  // namespace invoice_sync
