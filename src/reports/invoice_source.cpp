#include "reports/invoice_source.h"

#include <algorithm>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <utility>

#include "core/fernet.h"
#include "core/parallel_for.h"
#include "db/connection.h"
#include "db/db_crypto.h"
#include "db/db_error.h"
#include "db/invoice_store.h"
#include "db/report_extract_store.h"
#include "reports/tab_cache.h"

namespace reports {

namespace {

// A row as read, small enough to sort and move, with its stored extract decoded (none: the
// extract is missing, of another version or unreadable, and the XML is read instead).
template <class Extract>
struct Loaded {
  std::string ksef_number, typ, permanent_storage_date;
  std::optional<int> payment_status;
  bool no_date = true;  // the storage date is NULL (not merely empty)
  std::optional<Extract> extract;
};

// The part of an extract a row of each kind of report keeps.
void keep_part(invoice::ListExtract& kept, invoice::ReportExtract&& extract) { kept = std::move(extract); }
void keep_part(invoice::StatementExtract& kept, invoice::ReportExtract&& extract) {
  kept = invoice::statement_part(std::move(extract));
}

// Stored extracts are decoded in batches of this many, each on a thread of its own while the
// next batch is read.
constexpr size_t kDecodeBatch = 1024;

template <class Extract>
struct DecodedBatch {
  std::vector<std::string> numbers;
  std::vector<std::optional<Extract>> extracts;  // by number; none where the value does not decode
};

// One batch read: the numbers, and their stored texts end to end in one buffer (one block to
// let go, not one per text).
struct StoredBatch {
  std::vector<std::string> numbers;
  std::string texts;
  std::vector<size_t> ends;  // where each text ends in `texts`
};

template <class Extract>
DecodedBatch<Extract> decode_batch(StoredBatch stored, const core::Fernet& key, db::ExtractPart part) {
  DecodedBatch<Extract> out;
  out.extracts.resize(stored.numbers.size());
  size_t begin = 0;
  for (size_t i = 0; i < stored.numbers.size(); ++i) {
    const std::string_view text = std::string_view(stored.texts).substr(begin, stored.ends[i] - begin);
    begin = stored.ends[i];
    if (std::optional<invoice::ReportExtract> extract = db::decode_report_extract(text, key, part))
      keep_part(out.extracts[i].emplace(), std::move(*extract));
  }
  out.numbers = std::move(stored.numbers);
  return out;
}

template <class Extract>
using DecodingBatches = std::vector<std::future<DecodedBatch<Extract>>>;

// The tab's stored extracts of the current version, in KSeF number order, in one pass; each
// batch read is decoded (the `part` the report reads) on a thread of its own while the reading
// goes on. Without the key nothing is decoded and every row is read from its XML as it stands.
template <class Extract>
DecodingBatches<Extract> read_decoded_extracts(const std::string& typ, db::ExtractPart part) {
  DecodingBatches<Extract> batches;
  std::shared_ptr<const core::Fernet> key;
  try {
    key = std::make_shared<const core::Fernet>(db::_get_fernet());
  } catch (const db::DbError&) {
    return batches;
  }
  db::with_db([&](SQLite::Database& conn) {
    SQLite::Statement query(conn,
                            "SELECT ksef_number, extract_data FROM faktury_extract"
                            " WHERE typ = ? AND extract_version = ? AND extract_data IS NOT NULL ORDER BY ksef_number");
    query.bind(1, typ);
    query.bind(2, invoice::REPORT_EXTRACT_VERSION);
    StoredBatch batch;
    const auto decode = [&] {
      batches.push_back(std::async(std::launch::async, [stored = std::move(batch), key, part]() mutable {
        return decode_batch<Extract>(std::move(stored), *key, part);
      }));
      batch = {};
    };
    while (query.executeStep()) {
      batch.numbers.push_back(query.getColumn(0).getString());
      const SQLite::Column text = query.getColumn(1);
      batch.texts.append(text.getText(), static_cast<size_t>(text.getBytes()));
      batch.ends.push_back(batch.texts.size());
      if (batch.numbers.size() == kDecodeBatch) decode();
    }
    if (!batch.numbers.empty()) decode();
  });
  return batches;
}

// The tab's rows as `read_rows` reads them (in KSeF number order), each given its stored extract
// of the current version, decoded. The extracts are read and decoded at the same time on a
// connection of their own and merged in by number, instead of being looked up one by one: a
// lookup per row reads a page per row.
template <class Extract, class ReadRows>
std::vector<Loaded<Extract>> rows_with_extracts(std::string_view typ, db::ExtractPart part, ReadRows read_rows) {
  std::future<DecodingBatches<Extract>> reading =
      std::async(std::launch::async, read_decoded_extracts<Extract>, std::string(typ), part);
  std::vector<Loaded<Extract>> rows = db::with_db(read_rows);
  size_t at = 0;
  for (std::future<DecodedBatch<Extract>>& decoding : reading.get()) {
    DecodedBatch<Extract> batch = decoding.get();
    for (size_t i = 0; i < batch.numbers.size() && at < rows.size(); ++i) {
      while (at < rows.size() && rows[at].ksef_number < batch.numbers[i]) ++at;
      if (at < rows.size() && rows[at].ksef_number == batch.numbers[i]) rows[at].extract = std::move(batch.extracts[i]);
    }
  }
  return rows;
}

// The rows in the order `before` gives, made by `make` and given their extracts; the rows
// without a decoded extract are then read from their XML, over a few threads.
template <class Row, class Extract, class Before, class Make>
std::vector<Row> with_extracts(std::vector<Loaded<Extract>>& loaded, Before before, Make make) {
  std::vector<uint32_t> order(loaded.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return before(loaded[a], loaded[b]); });
  std::vector<Row> rows;
  rows.reserve(loaded.size());
  std::vector<size_t> missing;
  std::vector<std::string> numbers;
  for (const uint32_t i : order) {
    Loaded<Extract>& source = loaded[i];
    Row& row = rows.emplace_back(make(source));
    if (source.extract) {
      row.extract = std::move(*source.extract);
    } else {
      missing.push_back(rows.size() - 1);
      numbers.push_back(row.ksef_number);
    }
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

std::vector<StoredInvoice> read_filter_source(std::string_view typ) {
  using Row = Loaded<invoice::ListExtract>;
  std::vector<Row> read = rows_with_extracts<invoice::ListExtract>(typ, db::ExtractPart::lists, [&](SQLite::Database& conn) {
    // The storage dates come from an index that holds them beside the numbers: the metadata
    // rows themselves are large and would be read a page each.
    SQLite::Statement query(conn,
                            "SELECT f.ksef_number, f.typ, f.payment_status, m.permanent_storage_date "
                            "FROM faktury f LEFT JOIN faktury_meta m INDEXED BY idx_faktury_meta_number_date"
                            " ON m.ksef_number = f.ksef_number WHERE f.typ = ? ORDER BY f.ksef_number");
    query.bind(1, std::string(typ));
    std::vector<Row> out;
    while (query.executeStep()) {
      Row& r = out.emplace_back();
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
  const auto before = [](const Row& a, const Row& b) {
    const bool a_missing = a.permanent_storage_date.empty(), b_missing = b.permanent_storage_date.empty();
    if (a_missing != b_missing) return b_missing;
    if (a.no_date != b.no_date) return b.no_date;
    if (a.permanent_storage_date != b.permanent_storage_date) return a.permanent_storage_date > b.permanent_storage_date;
    return a.ksef_number > b.ksef_number;
  };
  return with_extracts<StoredInvoice>(read, before, [](Row& r) {
    return StoredInvoice{std::move(r.ksef_number), std::move(r.typ), r.payment_status, {},
                         std::move(r.permanent_storage_date)};
  });
}

std::vector<TabInvoice> read_tab_invoices(std::string_view typ) {
  using Row = Loaded<invoice::StatementExtract>;
  std::vector<Row> read = rows_with_extracts<invoice::StatementExtract>(typ, db::ExtractPart::statements, [&](SQLite::Database& conn) {
    SQLite::Statement query(conn, "SELECT ksef_number FROM faktury WHERE typ = ? ORDER BY ksef_number");
    query.bind(1, std::string(typ));
    std::vector<Row> out;
    while (query.executeStep()) out.emplace_back().ksef_number = query.getColumn(0).getString();
    return out;
  });
  return with_extracts<TabInvoice>(
      read, [](const Row& a, const Row& b) { return a.ksef_number > b.ksef_number; },
      [](Row& r) { return TabInvoice{std::move(r.ksef_number), {}}; });
}

TabCache& kept_tabs() {
  static TabCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<const std::vector<StoredInvoice>> load_filter_source(std::string_view typ) {
  return kept_tabs().get<StoredInvoice>(db::ExtractPart::lists, typ, [&] { return read_filter_source(typ); });
}

std::shared_ptr<const std::vector<TabInvoice>> load_tab_invoices(std::string_view typ) {
  return kept_tabs().get<TabInvoice>(db::ExtractPart::statements, typ, [&] { return read_tab_invoices(typ); });
}

}  // namespace reports
