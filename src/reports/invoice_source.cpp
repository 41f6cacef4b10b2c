#include "reports/invoice_source.h"

#include <algorithm>
#include <optional>

#include "core/parallel_for.h"
#include "db/connection.h"
#include "db/invoice_store.h"
#include "db/report_extract_store.h"

namespace reports {

namespace {

// A row as read, with its stored extract (null without one of the current version).
template <class Row>
struct Loaded {
  Row row;
  std::optional<std::string> stored;
  bool no_date = true;  // filtered lists: the storage date is NULL (not merely empty)
};

// The rows in their order with their extracts: the stored ones are decrypted and unpacked
// over a few threads, each in place; the rows whose extract is missing, of another version or
// unreadable are then read from their XML.
template <class Row>
std::vector<Row> with_extracts(std::vector<Loaded<Row>>& loaded) {
  std::vector<Row> rows(loaded.size());
  std::vector<char> from_xml(loaded.size(), 0);
  core::parallel_for(loaded.size(), [&](size_t i) {
    rows[i] = std::move(loaded[i].row);
    std::optional<invoice::ReportExtract> extract;
    if (loaded[i].stored) extract = db::decode_report_extract(*loaded[i].stored);
    if (extract) rows[i].extract = std::move(*extract);
    else from_xml[i] = 1;
  });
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
    row.extract = invoice::read_report_extract(xml == batch.xml.end() ? std::string_view() : xml->second);
  });
  return rows;
}

std::optional<std::string> optional_text(const SQLite::Column& column) {
  if (column.isNull()) return std::nullopt;
  return column.getString();
}

}  // namespace

std::vector<StoredInvoice> load_filter_source(std::string_view typ) {
  std::vector<Loaded<StoredInvoice>> read = db::with_db([&](SQLite::Database& conn) {
    // Sorted below rather than by ORDER BY, which would sort every row with its extract.
    SQLite::Statement query(conn,
                            "SELECT f.ksef_number, f.typ, f.payment_status, m.permanent_storage_date, e.extract_data "
                            "FROM faktury f LEFT JOIN faktury_meta m ON m.ksef_number = f.ksef_number "
                            "LEFT JOIN faktury_extract e ON e.ksef_number = f.ksef_number AND e.extract_version = ? "
                            "WHERE f.typ = ?");
    query.bind(1, invoice::REPORT_EXTRACT_VERSION);
    query.bind(2, std::string(typ));
    std::vector<Loaded<StoredInvoice>> out;
    while (query.executeStep()) {
      Loaded<StoredInvoice> r;
      r.row.ksef_number = query.getColumn(0).getString();
      r.row.typ = query.getColumn(1).getString();
      if (!query.getColumn(2).isNull()) r.row.payment_status = query.getColumn(2).getInt();
      r.no_date = query.getColumn(3).isNull();
      r.row.permanent_storage_date = query.getColumn(3).getString();
      r.stored = optional_text(query.getColumn(4));
      out.push_back(std::move(r));
    }
    return out;
  });
  // SQLite's order of (date IS NULL OR date = ''), date DESC, ksef_number DESC: texts compare
  // bytewise, as std::string does, and NULL comes below every text.
  std::stable_sort(read.begin(), read.end(), [](const Loaded<StoredInvoice>& a, const Loaded<StoredInvoice>& b) {
    const bool a_missing = a.row.permanent_storage_date.empty(), b_missing = b.row.permanent_storage_date.empty();
    if (a_missing != b_missing) return b_missing;
    if (a.no_date != b.no_date) return b.no_date;
    if (a.row.permanent_storage_date != b.row.permanent_storage_date)
      return a.row.permanent_storage_date > b.row.permanent_storage_date;
    return a.row.ksef_number > b.row.ksef_number;
  });
  return with_extracts(read);
}

std::vector<TabInvoice> load_tab_invoices(std::string_view typ) {
  std::vector<Loaded<TabInvoice>> read = db::with_db([&](SQLite::Database& conn) {
    // Sorted here for the reason given above.
    SQLite::Statement query(conn,
                            "SELECT f.ksef_number, e.extract_data FROM faktury f "
                            "LEFT JOIN faktury_extract e ON e.ksef_number = f.ksef_number AND e.extract_version = ? "
                            "WHERE f.typ = ?");
    query.bind(1, invoice::REPORT_EXTRACT_VERSION);
    query.bind(2, std::string(typ));
    std::vector<Loaded<TabInvoice>> out;
    while (query.executeStep()) {
      Loaded<TabInvoice> r;
      r.row.ksef_number = query.getColumn(0).getString();
      r.stored = optional_text(query.getColumn(1));
      out.push_back(std::move(r));
    }
    return out;
  });
  std::stable_sort(read.begin(), read.end(), [](const Loaded<TabInvoice>& a, const Loaded<TabInvoice>& b) {
    return a.row.ksef_number > b.row.ksef_number;
  });
  return with_extracts(read);
}

}  // namespace reports
