#include "reports/invoice_source.h"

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
  return db::with_db([&](SQLite::Database& conn) {
    SQLite::Statement query(conn,
                            "SELECT f.ksef_number, f.typ, f.payment_status, f.xml_data, m.permanent_storage_date "
                            "FROM faktury f LEFT JOIN faktury_meta m ON m.ksef_number = f.ksef_number "
                            "WHERE f.typ = ? "
                            "ORDER BY (m.permanent_storage_date IS NULL OR m.permanent_storage_date = ''), "
                            "m.permanent_storage_date DESC, f.ksef_number DESC");
    query.bind(1, std::string(typ));
    std::vector<StoredInvoice> out;
    while (query.executeStep()) {
      StoredInvoice row;
      row.ksef_number = query.getColumn(0).getString();
      row.typ = query.getColumn(1).getString();
      if (!query.getColumn(2).isNull()) row.payment_status = query.getColumn(2).getInt();
      row.xml_data = query.getColumn(3).getString();
      row.permanent_storage_date = query.getColumn(4).getString();
      out.push_back(std::move(row));
    }
    decrypt_all(out, &StoredInvoice::xml_data);
    return out;
  });
}

std::vector<TabDocument> load_tab_documents(std::string_view typ) {
  return db::with_db([&](SQLite::Database& conn) {
    SQLite::Statement query(conn, "SELECT ksef_number, xml_data FROM faktury WHERE typ = ? ORDER BY ksef_number DESC");
    query.bind(1, std::string(typ));
    std::vector<TabDocument> out;
    while (query.executeStep())
      out.push_back({query.getColumn(0).getString(), query.getColumn(1).getString()});
    decrypt_all(out, &TabDocument::xml);
    return out;
  });
}

}  // namespace reports
