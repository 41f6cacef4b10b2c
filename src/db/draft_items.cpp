// Line items of the drafts: amounts computed on insert, signed totals of corrections, and the
// unit price after discount that the issue form shows when a draft is edited.
#include <SQLiteCpp/Statement.h>

#include <charconv>
#include <cmath>
#include <string>

#include "core/text.h"
#include "db/connection.h"
#include "db/db_crypto.h"
#include "db/draft_rows.h"
#include "db/drafts.h"
#include "db/sql_json.h"

namespace db {
namespace {

using nlohmann::json;

// A missing or null field takes the fallback, but a wrong type is refused rather than converted:
// the string "5" and the value true both throw, with the line number and key in the message.
double number_field(const json& item, std::int64_t line, const char* key, double fallback) {
  const auto it = item.find(key);
  if (it == item.end() || it->is_null()) return fallback;
  if (it->is_number() && std::isfinite(it->get<double>())) return it->get<double>();
  throw InvalidDraftItemError("Pozycja " + std::to_string(line) + ": pole " + key + " musi być liczbą.");
}

// Values other than strings are kept as their JSON text, so the number 5 becomes "5". The fallback
// may be null, which the VAT type uses to stay unset.
json text_field(const json& item, const char* key, const json& fallback = "") {
  const auto it = item.find(key);
  if (it == item.end() || it->is_null()) return fallback;
  if (it->is_string()) return *it;
  return it->dump();
}

// The comparison is exact: "ZW" or " zw" counts as taxed, and so does a missing type.
bool is_exempt(const json& vat_type) {
  if (!vat_type.is_string()) return false;
  const auto& type = vat_type.get_ref<const std::string&>();
  return type == "zw" || type == "np" || type == "oo";
}

// "1", "true", "yes", "on" or "t" in any case (JSON true too) marks the state before correction.
int stan_przed_flag(const json& item) {
  const auto it = item.find("stan_przed");
  if (it == item.end() || it->is_null()) return 0;
  std::string text = it->is_string() ? it->get<std::string>() : it->dump();
  text = core::trim(text);
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text == "1" || text == "true" || text == "yes" || text == "on" || text == "t" ? 1 : 0;
}

// Trims and upper-cases the type before testing its start, so " kor" counts. A draft that does not
// exist or has no type is no correction.
bool is_correction(SQLite::Database& db, std::int64_t invoice_id) {
  SQLite::Statement query(db, "SELECT invoice_type FROM invoices_draft WHERE id = ?");
  query.bind(1, invoice_id);
  if (!query.executeStep() || query.getColumn(0).isNull()) return false;
  std::string type = core::trim(query.getColumn(0).getString());
  for (auto& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return type.starts_with("KOR");
}

double as_number(const json& value) { return value.is_number() ? value.get<double>() : 0.0; }

// Rounded to `places` decimals, half to even on the exact binary value (as printf rounds it).
double round_binary(double value, int places) {
  if (!std::isfinite(value)) return value;
  // Room for the largest double in fixed notation: 309 digits, a sign, the point and the decimals.
  char text[400];
  // Going through decimal text avoids the error of multiplying by a power of ten first. With 2
  // places, 0.125 is exactly a tie and gives 0.12.
  const auto written = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, places);
  double rounded = value;
  std::from_chars(text, written.ptr, rounded);
  return rounded;
}

// The id breaks ties between items with the same line number, so the order is the same on each
// read.
std::vector<json> read_items(std::int64_t id) {
  return with_db([&](SQLite::Database& db) {
    SQLite::Statement query(db, "SELECT * FROM invoice_items WHERE invoice_id = ? ORDER BY line_number, id");
    query.bind(1, id);
    std::vector<json> items;
    while (query.executeStep()) items.push_back(decrypt_row("invoice_items", row_object(query)));
    return items;
  });
}

}  // namespace

// Adds one item without touching the draft's totals; the caller recomputes or writes them, best in
// the same transaction. All numbers are checked before the INSERT, so a refused item leaves no
// row.
void _insert_item(SQLite::Database& db, std::int64_t invoice_id, std::int64_t line_number, const json& item) {
  if (!item.is_object()) throw InvalidDraftItemError("Pozycja " + std::to_string(line_number) + ": nieprawidłowe dane.");
  const double quantity = number_field(item, line_number, "quantity", 0);
  const double unit_price_net = number_field(item, line_number, "unit_price_net", 0);
  const double vat_rate = number_field(item, line_number, "vat_rate", 23);
  const double discount = number_field(item, line_number, "discount", 0);
  // Stored as given; the amounts below are worked out from the net price alone.
  const double unit_price_gross = number_field(item, line_number, "unit_price_gross", 0);
  const json vat_type = text_field(item, "vat_type", nullptr);

  // The discount is a percentage. Quantity 2 at 100 with discount 10 and rate 23 gives base 200,
  // net 180, VAT 41.4 and gross 221.4; with type "zw" VAT is 0 and gross 180. Nothing is rounded
  // here.
  const double base = quantity * unit_price_net;
  const double net_amount = base - base * discount / 100;
  const double vat_amount = is_exempt(vat_type) ? 0.0 : net_amount * vat_rate / 100;
  const double gross_amount = is_exempt(vat_type) ? net_amount : net_amount + vat_amount;

  SQLite::Statement insert(db,
                           "INSERT INTO invoice_items (invoice_id, line_number, description, product_code, gtin, pkwiu,"
                           " unit, quantity, unit_price_net, unit_price_gross, discount, net_amount, gross_amount,"
                           " vat_amount, vat_rate, vat_type, gtu, procedure_code, stan_przed)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  insert.bind(1, invoice_id);
  insert.bind(2, line_number);
  // The description is the one encrypted column of this table, matching its entry in
  // ENCRYPTED_COLUMNS, which read_items relies on.
  bind_json(insert, 3, encrypt_value_json(text_field(item, "description")));
  bind_json(insert, 4, text_field(item, "product_code"));
  bind_json(insert, 5, text_field(item, "gtin"));
  bind_json(insert, 6, text_field(item, "pkwiu"));
  bind_json(insert, 7, text_field(item, "unit"));
  insert.bind(8, quantity);
  insert.bind(9, unit_price_net);
  insert.bind(10, unit_price_gross);
  insert.bind(11, discount);
  insert.bind(12, net_amount);
  insert.bind(13, gross_amount);
  insert.bind(14, vat_amount);
  // The rate is stored even for an exempt type, where it had no part in the amounts.
  insert.bind(15, vat_rate);
  bind_json(insert, 16, vat_type);
  bind_json(insert, 17, text_field(item, "gtu"));
  bind_json(insert, 18, text_field(item, "procedure_code"));
  insert.bind(19, stan_przed_flag(item));
  insert.exec();
}

// Leaves the totals of the draft as they were.
void _delete_items(SQLite::Database& db, std::int64_t invoice_id) {
  SQLite::Statement remove(db, "DELETE FROM invoice_items WHERE invoice_id = ?");
  remove.bind(1, invoice_id);
  remove.exec();
}

void _recompute_totals(SQLite::Database& db, std::int64_t invoice_id) {
  // A correction lists the state before it (stan_przed = 1) negative and the state after positive.
  const int sign_before = is_correction(db, invoice_id) ? -1 : 1;
  // TOTAL gives 0.0 for a draft without items, where SUM would give NULL. In a correction, net 100
  // before and 80 after add up to -20; in any other draft the sign is 1 and both would add to 180.
  // The numbered parameters let each value be bound once and used several times.
  SQLite::Statement update(db,
                           "UPDATE invoices_draft SET (total_net_amount, total_vat_amount, total_gross_amount) ="
                           " (SELECT TOTAL(CASE WHEN stan_przed = 1 THEN ?1 * net_amount ELSE net_amount END),"
                           " TOTAL(CASE WHEN stan_przed = 1 THEN ?1 * vat_amount ELSE vat_amount END),"
                           " TOTAL(CASE WHEN stan_przed = 1 THEN ?1 * gross_amount ELSE gross_amount END)"
                           " FROM invoice_items WHERE invoice_id = ?2), updated_at = CURRENT_TIMESTAMP WHERE id = ?2");
  update.bind(1, sign_before);
  update.bind(2, invoice_id);
  update.exec();
}

// Stores totals given by the caller instead of sums of the items; a later _recompute_totals
// replaces them.
void _write_totals(SQLite::Database& db, std::int64_t invoice_id, const DraftTotals& totals) {
  SQLite::Statement update(db,
                           "UPDATE invoices_draft SET total_net_amount = ?, total_vat_amount = ?, total_gross_amount = ?,"
                           " updated_at = CURRENT_TIMESTAMP WHERE id = ?");
  update.bind(1, totals.net);
  update.bind(2, totals.vat);
  update.bind(3, totals.gross);
  update.bind(4, invoice_id);
  update.exec();
}

std::int64_t create_invoice_item(std::int64_t invoice_id, std::int64_t line_number, const json& item) {
  return with_db([&](SQLite::Database& db) {
    // IMMEDIATE takes the write lock at the start, so no other writer comes between the new item
    // and the totals. An exception before the commit rolls back both.
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    _insert_item(db, invoice_id, line_number, item);
    const std::int64_t id = db.getLastInsertRowid();
    _recompute_totals(db, invoice_id);
    tx.commit();
    return id;
  });
}

// The totals keep their old values until update_invoice_totals is called. The result is true even
// when there were no items; a database failure throws.
bool delete_draft_items(std::int64_t id) {
  with_db([&](SQLite::Database& db) { _delete_items(db, id); });
  return true;
}

bool update_invoice_totals(std::int64_t id) {
  with_db([&](SQLite::Database& db) { _recompute_totals(db, id); });
  return true;
}

std::vector<json> get_invoice_items_by_invoice(std::int64_t id) { return read_items(id); }

// Adds to each stored item a price derived on reading, which is not written back.
std::vector<json> get_draft_items(std::int64_t id) {
  std::vector<json> items = read_items(id);
  for (auto& item : items) {
    const double quantity = as_number(item["quantity"]);
    // Dividing the net amount by the quantity brings the discount into the price: net 180 for
    // quantity 2 gives 90, though the listed price is 100. A quantity of zero or next to it cannot
    // be a divisor, so the listed price is used. The absolute value lets negative quantities
    // through: -180 / -2 is 90 as well.
    item["unit_price_net_effective"] = std::fabs(quantity) > 1e-12
                                           ? round_binary(as_number(item["net_amount"]) / quantity, 4)
                                           : round_binary(as_number(item["unit_price_net"]), 4);
  }
  return items;
}

}  // namespace db
