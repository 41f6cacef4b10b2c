// An invoice store in memory for the synchronisation tests: what was saved, in order, and the
// checkpoints as they moved.
#pragma once
#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "sync/invoice_store_port.h"

namespace synctest {

// Keeps metadata, documents and checkpoints in plain maps that tests read and change directly, all
// guarded by one recursive mutex. Metadata pages and export parts both write into meta, and an
// invoice counts as missing its XML while its number is in meta but not in xml. Pages move hwm and
// parts move export_hwm, so the two checkpoints advance independently. The after_page and
// after_part hooks run with the mutex held, on the saving thread, after the data is in place, so
// they can call back into the store.
class MemoryStore : public invoice_sync::InvoiceStorePort {
 public:
  // Keeps what is added until commit(), then applies it and the checkpoint at once.
  class Part : public invoice_sync::PartWriter {
   public:
    Part(MemoryStore& store, std::string subject, std::string tab)
        : store_(store), subject_(std::move(subject)), tab_(std::move(tab)) {}
    // Queues the invoice whatever the answer. True means a document is present, is not stored yet
    // and is new to this part. The insert comes last, so a copy without XML does not use up its
    // number and a later copy with XML can still return true.
    bool add(const invoice_sync::ExportedInvoice& invoice) override {
      std::lock_guard g(store_.lock);
      added_.push_back(invoice);
      return invoice.xml && !store_.xml.count(invoice.ksef_number) && numbers_.insert(invoice.ksef_number).second;
    }
    void commit(const std::optional<std::string>& checkpoint) override {
      std::lock_guard g(store_.lock);
      for (const auto& invoice : added_) {
        store_.meta[invoice.ksef_number] = {subject_, invoice.permanent_storage_date};
        ++store_.saves;
        // emplace keeps the first document saved for a number, whereas the meta row above is
        // overwritten by the latest copy.
        if (invoice.xml) store_.xml.emplace(invoice.ksef_number, std::make_pair(tab_, *invoice.xml));
      }
      if (checkpoint) {
        store_.export_hwm[subject_] = *checkpoint;
        store_.export_hwm_history.push_back(*checkpoint);
      }
      // Counts what was queued, including repeats and invoices without XML; an empty part records
      // 0.
      store_.part_commits.push_back(added_.size());
      if (store_.after_part) store_.after_part(static_cast<int>(store_.part_commits.size()));
    }

   private:
    MemoryStore& store_;
    std::string subject_, tab_;
    std::vector<invoice_sync::ExportedInvoice> added_;
    std::set<std::string> numbers_;
  };

  std::optional<std::string> get_last_hwm_date(const std::string& subject) override {
    std::lock_guard<std::recursive_mutex> g(lock);
    auto it = hwm.find(subject);
    return it == hwm.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  void save_meta_page(const std::string& subject, const std::vector<invoice_sync::MetaRow>& rows,
                      const std::optional<std::string>& checkpoint) override {
    std::lock_guard<std::recursive_mutex> g(lock);
    for (const auto& row : rows) {
      meta[row.ksef_number] = {subject, row.permanent_storage_date};
      metadata[row.ksef_number] = row.metadata;
      ++saves;
    }
    if (checkpoint) {
      hwm[subject] = *checkpoint;
      hwm_history.push_back(*checkpoint);
    }
    // The hook gets the running total of saved rows, which part commits raise too, not the size of
    // this page.
    if (after_page) after_page(saves);
  }
  void save_faktura_meta_hwm(const std::string& subject, const std::string& date) override {
    std::lock_guard<std::recursive_mutex> g(lock);
    hwm[subject] = date;
    hwm_history.push_back(date);
  }
  std::vector<std::string> get_missing_xml_ksef_numbers(const std::string& subject, int limit) override {
    std::lock_guard<std::recursive_mutex> g(lock);
    // The date comes first in the pair so that the sort gives oldest first, with the number
    // breaking ties. Dates compare as text, which follows time only while they share one format
    // and offset.
    std::vector<std::pair<std::string, std::string>> rows;  // (date, number)
    for (const auto& [number, row] : meta) {
      if (row.first == subject && !xml.count(number)) rows.push_back({row.second, number});
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> out;
    for (const auto& r : rows) {
      // Tested before each push, so a limit of 0 or less gives an empty list.
      if (static_cast<int>(out.size()) >= limit) break;
      out.push_back(r.second);
    }
    return out;
  }
  int get_missing_xml_count(const std::string& subject) override {
    // 1 << 30 still fits a 32-bit int and serves as no limit.
    return static_cast<int>(get_missing_xml_ksef_numbers(subject, 1 << 30).size());
  }
  void save_invoice_to_db(const std::string& number, const std::string& document, const std::string& tab) override {
    std::lock_guard<std::recursive_mutex> g(lock);
    xml.emplace(number, std::make_pair(tab, document));
  }

  std::optional<std::string> get_export_checkpoint(const std::string& subject) override {
    std::lock_guard<std::recursive_mutex> g(lock);
    auto it = export_hwm.find(subject);
    return it == export_hwm.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  std::optional<std::string> get_oldest_missing_xml_date(const std::string& subject) override {
    auto numbers = get_missing_xml_ksef_numbers(subject, 1);
    std::lock_guard<std::recursive_mutex> g(lock);
    return numbers.empty() ? std::nullopt : std::optional<std::string>(meta.at(numbers[0]).second);
  }
  std::unique_ptr<invoice_sync::PartWriter> begin_part(const std::string& subject, const std::string& tab) override {
    return std::make_unique<Part>(*this, subject, tab);
  }

  std::recursive_mutex lock;
  std::map<std::string, std::pair<std::string, std::string>> meta;  // number → (subject, storage date)
  std::map<std::string, nlohmann::json> metadata;                     // number → the object as stored
  std::map<std::string, std::string> hwm;
  std::vector<std::string> hwm_history;
  std::map<std::string, std::pair<std::string, std::string>> xml;  // number → (tab, document)
  int saves = 0;
  std::function<void(int saves)> after_page;  // runs after every saved page
  std::map<std::string, std::string> export_hwm;
  std::vector<std::string> export_hwm_history;
  std::vector<size_t> part_commits;           // invoices of every committed part, in order
  std::function<void(int commits)> after_part;  // runs after every committed part
};

}  // namespace synctest
