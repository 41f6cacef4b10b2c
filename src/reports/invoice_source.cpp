#include "reports/invoice_source.h"

#include <algorithm>
#include <cstdint>
#include <future>
#include <optional>
#include <utility>

#include "core/parallel_for.h"
#include "db/connection.h"
#include "db/db_crypto.h"
#include "db/db_error.h"
#include "db/invoice_store.h"
#include "db/report_extract_store.h"
#include "reports/tab_cache.h"

namespace reports {

namespace {

// A row as read, small enough to sort and move: its extract is added afterwards.
struct Loaded {
  std::string ksef_number, typ, permanent_storage_date;
  std::optional<int> payment_status;
  bool no_date = true;                // the storage date is NULL (not merely empty)
  std::optional<std::string> stored;  // the stored extract of the current version
};

// The part of an extract a row of each kind of report keeps.
void keep_part(invoice::ListExtract& kept, invoice::ReportExtract&& extract) { kept = std::move(extract); }
void keep_part(invoice::StatementExtract& kept, invoice::ReportExtract&& extract) {
  kept = invoice::statement_part(std::move(extract));
}

// The rows in the order `before` gives, made by `make` and given their extracts: the stored
// ones are decrypted and unpacked over a few threads (only the `part` the report reads, the
// stored texts let go before any XML is read); the rows whose extract is missing, of another
// version or unreadable are then read from their XML.
template <class Row, class Before, class Make>
std::vector<Row> with_extracts(std::vector<Loaded>& loaded, db::ExtractPart part, Before before, Make make) {
  std::vector<uint32_t> order(loaded.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return before(loaded[a], loaded[b]); });
  std::optional<core::Fernet> key;
  try {
    key.emplace(db::_get_fernet());
  } catch (const db::DbError&) {
    // No key: nothing decrypts, every row is read from its XML as it stands.
  }
  std::vector<Row> rows(loaded.size());
  std::vector<char> from_xml(loaded.size(), 0);
  core::parallel_for(loaded.size(), [&](size_t i) {
    Loaded& source = loaded[order[i]];
    rows[i] = make(source);
    std::optional<invoice::ReportExtract> extract;
    if (source.stored && key) extract = db::decode_report_extract(*source.stored, *key, part);
    if (extract) keep_part(rows[i].extract, std::move(*extract));
    else from_xml[i] = 1;
  });
  // The stored texts come from the heap of the thread that read them: let go by the decoding
  // threads, each would wait for that heap's lock; here, on one thread, they cost little.
  for (Loaded& source : loaded) source.stored.reset();
  std::vector<size_t> missing;
  std::vector<std::string> numbers;
  for (size_t i = 0; i < rows.size(); ++i)
    if (from_xml[i]) {
      missing.push_back(i);
      numbers.push_back(rows[i].ksef_number);
    }
  if (missing.empty()) return rows;
  const db::InvoicesBatch batch = db::get_invoices_batch(numbers);
  core::parallel_for(missing.size(), [&](size_t k) {
    Row& row = rows[missing[k]];
    const auto xml = batch.xml.find(row.ksef_number);
    keep_part(row.extract,
              invoice::read_report_extract(xml == batch.xml.end() ? std::string_view() : xml->second));
  });
  return rows;
}

using StoredExtracts = std::vector<std::pair<std::string, std::string>>;

// The tab's stored extracts of the current version, in KSeF number order, in one pass.
StoredExtracts read_stored_extracts(const std::string& typ) {
  return db::with_db([&](SQLite::Database& conn) {
    SQLite::Statement query(conn,
                            "SELECT ksef_number, extract_data FROM faktury_extract"
                            " WHERE typ = ? AND extract_version = ? AND extract_data IS NOT NULL ORDER BY ksef_number");
    query.bind(1, typ);
    query.bind(2, invoice::REPORT_EXTRACT_VERSION);
    StoredExtracts out;
    while (query.executeStep()) out.emplace_back(query.getColumn(0).getString(), query.getColumn(1).getString());
    return out;
  });
}

// The tab's rows as `read_rows` reads them (in KSeF number order), each given its stored extract
// of the current version. The extracts are read at the same time on a connection of their own
// and merged in by number, instead of being looked up one by one: a lookup per row reads a page
// per row.
template <class ReadRows>
std::vector<Loaded> rows_with_stored_extracts(std::string_view typ, ReadRows read_rows) {
  std::future<StoredExtracts> reading = std::async(std::launch::async, read_stored_extracts, std::string(typ));
  std::vector<Loaded> rows = db::with_db(read_rows);
  StoredExtracts extracts = reading.get();
  size_t at = 0;
  for (auto& [number, stored] : extracts) {
    while (at < rows.size() && rows[at].ksef_number < number) ++at;
    if (at == rows.size()) break;
    if (rows[at].ksef_number == number) rows[at].stored = std::move(stored);
  }
  return rows;
}

std::vector<StoredInvoice> read_filter_source(std::string_view typ) {
  std::vector<Loaded> read = rows_with_stored_extracts(typ, [&](SQLite::Database& conn) {
    // The storage dates come from an index that holds them beside the numbers: the metadata
    // rows themselves are large and would be read a page each.
    SQLite::Statement query(conn,
                            "SELECT f.ksef_number, f.typ, f.payment_status, m.permanent_storage_date "
                            "FROM faktury f LEFT JOIN faktury_meta m INDEXED BY idx_faktury_meta_number_date"
                            " ON m.ksef_number = f.ksef_number WHERE f.typ = ? ORDER BY f.ksef_number");
    query.bind(1, std::string(typ));
    std::vector<Loaded> out;
    while (query.executeStep()) {
      Loaded& r = out.emplace_back();
      r.ksef_number = query.getColumn(0).getString();
      r.typ = query.getColumn(1).getString();
      if (!query.getColumn(2).isNull()) r.payment_status = query.getColumn(2).getInt();
      r.no_date = query.getColumn(3).isNull();
      r.permanent_storage_date = query.getColumn(3).getString();
    }
    return out;
  });
  // SQLite's order of (date IS NULL OR date = ''), date DESC, ksef_number DESC: texts compare
  // bytewise, as std::string does, and NULL comes below every text.
  const auto before = [](const Loaded& a, const Loaded& b) {
    const bool a_missing = a.permanent_storage_date.empty(), b_missing = b.permanent_storage_date.empty();
    if (a_missing != b_missing) return b_missing;
    if (a.no_date != b.no_date) return b.no_date;
    if (a.permanent_storage_date != b.permanent_storage_date) return a.permanent_storage_date > b.permanent_storage_date;
    return a.ksef_number > b.ksef_number;
  };
  return with_extracts<StoredInvoice>(read, db::ExtractPart::lists, before, [](Loaded& r) {
    return StoredInvoice{std::move(r.ksef_number), std::move(r.typ), r.payment_status, {},
                         std::move(r.permanent_storage_date)};
  });
}

std::vector<TabInvoice> read_tab_invoices(std::string_view typ) {
  std::vector<Loaded> read = rows_with_stored_extracts(typ, [&](SQLite::Database& conn) {
    SQLite::Statement query(conn, "SELECT ksef_number FROM faktury WHERE typ = ? ORDER BY ksef_number");
    query.bind(1, std::string(typ));
    std::vector<Loaded> out;
    while (query.executeStep()) out.emplace_back().ksef_number = query.getColumn(0).getString();
    return out;
  });
  return with_extracts<TabInvoice>(
      read, db::ExtractPart::statements, [](const Loaded& a, const Loaded& b) { return a.ksef_number > b.ksef_number; },
      [](Loaded& r) { return TabInvoice{std::move(r.ksef_number), {}}; });
}

}  // namespace

TabCache& kept_tabs() {
  static TabCache cache;
  return cache;
}

std::shared_ptr<const std::vector<StoredInvoice>> load_filter_source(std::string_view typ) {
  return kept_tabs().get<StoredInvoice>(db::ExtractPart::lists, typ, [&] { return read_filter_source(typ); });
}

std::shared_ptr<const std::vector<TabInvoice>> load_tab_invoices(std::string_view typ) {
  return kept_tabs().get<TabInvoice>(db::ExtractPart::statements, typ, [&] { return read_tab_invoices(typ); });
}

}  // namespace reports
