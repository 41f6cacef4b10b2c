// The rows each kind of report last read of a tab, kept while nothing they were read from has
// changed (db::report_source_version): the same report asked again, with other filters or as
// a print or an export, gets them without reading and decrypting the tab again. One tab is kept
// per kind, a change to the store lets every kept tab go, and a tab of more rows than the limit
// is not kept (a row holds about a kilobyte with its texts), so the memory held stays bounded.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/db_path.h"
#include "db/report_extract_store.h"
#include "db/report_source_version.h"

namespace reports {

// Rows of one tab kept at most: about 50 MB.
inline constexpr size_t KEPT_TAB_ROWS = 50'000;

class TabCache {
 public:
  explicit TabCache(size_t max_rows = KEPT_TAB_ROWS) : max_rows_(max_rows) {}

  // The kept rows of `typ` for the kind of report `kind` when the store has not changed since
  // they were read; otherwise `read()`, kept when no write was committed while it read. One
  // read runs at a time, so that two requests read a tab once and two tabs are never being read
  // (and held twice) at the same time.
  template <class Row, class Read>
  std::shared_ptr<const std::vector<Row>> get(db::ExtractPart kind, std::string_view typ, Read read) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::int64_t before = db::with_db(db::report_source_version);
    std::filesystem::path path = db::get_db_path();
    if (before != version_ || path != path_) {
      slots_ = {};
      version_ = before;
      path_ = std::move(path);
    }
    Slot& slot = slots_[static_cast<size_t>(kind)];
    if (slot.rows && slot.typ == typ) return std::static_pointer_cast<const std::vector<Row>>(slot.rows);
    slot = {};  // the tab kept before is let go before the next one is read
    auto rows = std::make_shared<const std::vector<Row>>(read());
    if (rows->size() > max_rows_) return rows;
    if (db::with_db(db::report_source_version) == before) slot = {std::string(typ), rows};
    else slots_ = {};
    return rows;
  }

 private:
  struct Slot {
    std::string typ;
    std::shared_ptr<const void> rows;
  };
  const size_t max_rows_;
  std::mutex mutex_;
  std::int64_t version_ = 0;
  std::filesystem::path path_;
  std::array<Slot, 3> slots_;  // by db::ExtractPart
};

}  // namespace reports
