#include "reports/invoice_source.h"

#include <algorithm>

#include "db/connection.h"
#include "db/db_crypto.h"
#include "reports/parallel_for.h"

namespace reports {

namespace {

// The statement reads the stored texts; decrypting them, the costly part, runs afterwards
// over a few threads, each value in place.
template <class Row>
void decrypt_all(std::vector<Row>& rows, std::string Row::*column) {
  parallel_for(rows.size(), [&](size_t i) { rows[i].*column = db::decrypt_value(rows[i].*column); });
}

}  // namespace

std::vector<StoredInvoice> load_filter_source(std::string_view typ) {
  struct Read {
    StoredInvoice row;
    bool no_date = true;  // the storage date is NULL (not merely empty)
  };
  std::vector<Read> read = db::with_db([&](SQLite::Database& conn) {
    // Sorted below rather than by ORDER BY: sorting rows that carry the documents makes SQLite
    // spill them all to a temporary file and read them back.
    SQLite::Statement query(conn,
                            "SELECT f.ksef_number, f.typ, f.payment_status, f.xml_data, m.permanent_storage_date "
                            "FROM faktury f LEFT JOIN faktury_meta m ON m.ksef_number = f.ksef_number "
                            "WHERE f.typ = ?");
    query.bind(1, std::string(typ));
    std::vector<Read> out;
    while (query.executeStep()) {
      Read r;
      r.row.ksef_number = query.getColumn(0).getString();
      r.row.typ = query.getColumn(1).getString();
      if (!query.getColumn(2).isNull()) r.row.payment_status = query.getColumn(2).getInt();
      r.row.xml_data = query.getColumn(3).getString();
      r.no_date = query.getColumn(4).isNull();
      r.row.permanent_storage_date = query.getColumn(4).getString();
      out.push_back(std::move(r));
    }
    return out;
  });
  // SQLite's order of (date IS NULL OR date = ''), date DESC, ksef_number DESC: texts compare
  // bytewise, as std::string does, and NULL comes below every text.
  std::stable_sort(read.begin(), read.end(), [](const Read& a, const Read& b) {
    const bool a_missing = a.row.permanent_storage_date.empty(), b_missing = b.row.permanent_storage_date.empty();
    if (a_missing != b_missing) return b_missing;
    if (a.no_date != b.no_date) return b.no_date;
    if (a.row.permanent_storage_date != b.row.permanent_storage_date)
      return a.row.permanent_storage_date > b.row.permanent_storage_date;
    return a.row.ksef_number > b.row.ksef_number;
  });
  std::vector<StoredInvoice> out;
  out.reserve(read.size());
  for (Read& r : read) out.push_back(std::move(r.row));
  decrypt_all(out, &StoredInvoice::xml_data);
  return out;
}

std::vector<TabDocument> load_tab_documents(std::string_view typ) {
  return db::with_db([&](SQLite::Database& conn) {
    // Sorted here for the reason given above.
    SQLite::Statement query(conn, "SELECT ksef_number, xml_data FROM faktury WHERE typ = ?");
    query.bind(1, std::string(typ));
    std::vector<TabDocument> out;
    while (query.executeStep())
      out.push_back({query.getColumn(0).getString(), query.getColumn(1).getString()});
    std::stable_sort(out.begin(), out.end(),
                     [](const TabDocument& a, const TabDocument& b) { return a.ksef_number > b.ksef_number; });
    decrypt_all(out, &TabDocument::xml);
    return out;
  });
}

}  // namespace reports
