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

class MemoryStore : public invoice_sync::InvoiceStorePort {
 public:
  std::optional<std::string> get_last_hwm_date(const std::string& subject) override {
    std::lock_guard g(lock);
    auto it = hwm.find(subject);
    return it == hwm.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  void save_meta_page(const std::string& subject, const std::vector<invoice_sync::MetaRow>& rows,
                      const std::optional<std::string>& checkpoint) override {
    std::lock_guard g(lock);
    for (const auto& row : rows) {
      meta[row.ksef_number] = {subject, row.permanent_storage_date};
      metadata[row.ksef_number] = row.metadata;
      ++saves;
    }
    if (checkpoint) {
      hwm[subject] = *checkpoint;
      hwm_history.push_back(*checkpoint);
    }
    if (after_page) after_page(saves);
  }
  void save_faktura_meta_hwm(const std::string& subject, const std::string& date) override {
    std::lock_guard g(lock);
    hwm[subject] = date;
    hwm_history.push_back(date);
  }
  std::vector<std::string> get_missing_xml_ksef_numbers(const std::string& subject, int limit) override {
    std::lock_guard g(lock);
    std::vector<std::pair<std::string, std::string>> rows;  // (date, number)
    for (const auto& [number, row] : meta) {
      if (row.first == subject && !xml.count(number)) rows.push_back({row.second, number});
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> out;
    for (const auto& r : rows) {
      if (static_cast<int>(out.size()) >= limit) break;
      out.push_back(r.second);
    }
    return out;
  }
  int get_missing_xml_count(const std::string& subject) override {
    return static_cast<int>(get_missing_xml_ksef_numbers(subject, 1 << 30).size());
  }
  void save_invoice_to_db(const std::string& number, const std::string& document, const std::string& tab) override {
    std::lock_guard g(lock);
    xml.emplace(number, std::make_pair(tab, document));
  }

  std::mutex lock;
  std::map<std::string, std::pair<std::string, std::string>> meta;  // number → (subject, storage date)
  std::map<std::string, nlohmann::json> metadata;                     // number → the object as stored
  std::map<std::string, std::string> hwm;
  std::vector<std::string> hwm_history;
  std::map<std::string, std::pair<std::string, std::string>> xml;  // number → (tab, document)
  int saves = 0;
  std::function<void(int saves)> after_page;  // runs after every saved page
};

}  // namespace synctest
