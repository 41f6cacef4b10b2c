/*
 * Packs a report extract into one length-prefixed text, stores it encrypted per document and
 * rebuilds it where it is missing or of another version. Encoding and decoding walk the same field
 * functions, with Write, Read or Skip as the action on each value, so both directions share one
 * order. At start-up the table, index and triggers are committed first, and then the documents
 * found without a current extract pass through build_batch. A decode that fails at any point gives
 * nullopt, not a partly filled extract.
 */
#include "db/report_extract_store.h"

#include <charconv>
#include <chrono>
#include <iostream>
#include <vector>

#include "core/parallel_for.h"
#include "core/text.h"
#include "db/connection.h"
#include "db/db_crypto.h"
#include "db/report_source_version.h"
#include "db/schema.h"

namespace db {
namespace {

using invoice::ReportExtract;

// Rows read, extracted and written per transaction while the start-up catches up: a process
// ended midway keeps what it committed and goes on at the next start.
constexpr size_t kBuildBatch = 500;

// Each value as its length, ":" and its bytes, so no text needs escaping.
class Packer {
 public:
  // The length counts bytes, not characters: "FV/1" becomes "4:FV/1" and an empty text "0:".
  void text(std::string_view s) {
    out_ += std::to_string(s.size());
    out_ += ':';
    out_ += s;
  }
  // The item count goes first, packed as a text itself: {"a", "bc"} becomes "1:21:a2:bc".
  void list(const std::vector<std::string>& items) {
    text(std::to_string(items.size()));
    for (const std::string& item : items) text(item);
  }
  void number(const core::Decimal& v) { text(v.to_string()); }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// Holds a view into the packed text, which must outlive it and the views it returns. The first
// error clears ok_ for good, so a caller can read all fields and check once at the end.
class Unpacker {
 public:
  explicit Unpacker(std::string_view packed) : rest_(packed) {}
  bool ok() const { return ok_; }
  bool done() const { return rest_.empty(); }

  // The next value in place; empty (and not ok) when the text is cut short.
  std::string_view view() {
    size_t size = 0;
    const auto [end, ec] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), size);
    const size_t digits = static_cast<size_t>(end - rest_.data());
    // For "4:FV/1" one digit is read and 6 - 1 - 1 = 4 bytes remain, just enough. Subtracting the
    // known parts, not adding to size, keeps a huge length from overflowing the comparison. On
    // failure the rest is emptied, so later reads fail too.
    if (ec != std::errc() || digits >= rest_.size() || rest_[digits] != ':' || rest_.size() - digits - 1 < size) {
      ok_ = false;
      rest_ = {};
      return {};
    }
    const std::string_view value = rest_.substr(digits + 1, size);
    rest_.remove_prefix(digits + 1 + size);
    return value;
  }
  std::string text() { return std::string(view()); }
  std::vector<std::string> list() {
    // view() has already moved past the count when whole() runs, so the count is held against the
    // bytes of the items alone.
    const size_t count = whole(view());
    std::vector<std::string> items;
    items.reserve(count);
    for (size_t i = 0; ok_ && i < count; ++i) items.push_back(text());
    return items;
  }
  void skip_list() {
    const size_t count = whole(view());
    for (size_t i = 0; ok_ && i < count; ++i) view();
  }
  core::Decimal number() {
    const std::optional<core::Decimal> v = core::Decimal::parse(view());
    if (!v) ok_ = false;
    return v.value_or(core::Decimal{});
  }

 private:
  // The whole text must be digits. Each packed item takes at least two bytes ("0:"), so a count
  // above the bytes left can't be right. Refusing it here keeps reserve() from asking for a huge
  // block on damaged data.
  size_t whole(std::string_view t) {
    size_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size() || v > rest_.size()) ok_ = false;
    return ok_ ? v : 0;
  }

  std::string_view rest_;
  bool ok_ = true;
};

// One field order for both directions, in groups: what the filtered lists alone read, the
// amounts, what the statements alone read, and the currency (added last).
template <class Io, class Extract>
void list_fields(Io& io, Extract& e) {
  // The comma operator runs these left to right, which fixes the stored order. The packed text
  // carries no field names, so a changed order or type needs a new REPORT_EXTRACT_VERSION, which
  // makes the start-up rebuild the stored extracts.
  io(e.invoice_number), io(e.issue_date), io(e.due_date);
  io(e.seller_name), io(e.seller_nip), io(e.buyer_name), io(e.buyer_nip);
  io(e.item_names);
}

template <class Io, class Extract>
void amount_fields(Io& io, Extract& e) {
  io(e.amounts.net), io(e.amounts.vat), io(e.amounts.gross);
}

template <class Io, class Extract>
void statement_fields(Io& io, Extract& e) {
  io(e.parsed);
  io(e.first_p1), io(e.first_p2), io(e.first_p6), io(e.first_nazwa), io(e.first_nip);
  io(e.podmiot1_nazwa), io(e.podmiot1_nip), io(e.podmiot2_nazwa), io(e.podmiot2_nip);
  io(e.p7_texts);
  io(e.document_net), io(e.document_vat), io(e.first_p15);
}

template <class Io, class Extract>
void fields(Io& io, Extract& e) {
  list_fields(io, e);
  amount_fields(io, e);
  statement_fields(io, e);
  io(e.amounts.currency);
}

struct Write {
  Packer& p;
  void operator()(const std::string& s) const { p.text(s); }
  void operator()(const std::vector<std::string>& v) const { p.list(v); }
  void operator()(const core::Decimal& v) const { p.number(v); }
  void operator()(bool v) const { p.text(v ? "1" : "0"); }
};

struct Read {
  Unpacker& u;
  void operator()(std::string& s) const { s = u.text(); }
  void operator()(std::vector<std::string>& v) const { v = u.list(); }
  void operator()(core::Decimal& v) const { v = u.number(); }
  // Any text other than "1" reads as false and isn't counted as an error.
  void operator()(bool& v) const { v = u.view() == "1"; }
};

// Steps over a group the reader has no use for, checking it as Read would.
struct Skip {
  Unpacker& u;
  void operator()(const std::string&) const { u.view(); }
  void operator()(const std::vector<std::string>&) const { u.skip_list(); }
  void operator()(const core::Decimal&) const { u.number(); }
  void operator()(const bool&) const { u.view(); }
};

// Both triggers match on OLD values, so an extract goes away with the document, text or key it was
// made from. A document left without one is picked up by numbers_without_extract at the next
// start.
const char* const TRIGGERS[] = {
    "CREATE TRIGGER IF NOT EXISTS faktury_extract_on_delete AFTER DELETE ON faktury BEGIN"
    " DELETE FROM faktury_extract WHERE typ = OLD.typ AND ksef_number = OLD.ksef_number; END",
    "CREATE TRIGGER IF NOT EXISTS faktury_extract_on_xml_change AFTER UPDATE OF xml_data, ksef_number, typ ON faktury"
    " BEGIN DELETE FROM faktury_extract WHERE typ = OLD.typ AND ksef_number = OLD.ksef_number; END",
};

std::vector<std::string> numbers_without_extract() {
  return with_db([](SQLite::Database& db) {
    SQLite::Statement query(db,
                            "SELECT f.ksef_number FROM faktury f"
                            " LEFT JOIN faktury_extract e INDEXED BY idx_faktury_extract_version"
                            " ON e.typ = f.typ AND e.ksef_number = f.ksef_number"
                            " WHERE e.ksef_number IS NULL OR e.extract_version IS NOT ?");
    query.bind(1, invoice::REPORT_EXTRACT_VERSION);
    std::vector<std::string> numbers;
    while (query.executeStep()) numbers.push_back(query.getColumn(0).getString());
    return numbers;
  });
}

// One batch: the documents read, their extracts made over a few threads, and written at once.
void build_batch(const std::vector<std::string>& numbers, size_t begin, size_t end) {
  // stored first holds the document as read from the table, then the encoded extract made from it.
  struct Row {
    std::string typ, ksef_number, stored, due_date;
  };
  std::vector<Row> rows = with_db([&](SQLite::Database& db) {
    std::string sql = "SELECT typ, ksef_number, xml_data FROM faktury WHERE ksef_number IN (";
    for (size_t i = begin; i < end; ++i) sql += i > begin ? ",?" : "?";
    SQLite::Statement query(db, sql + ")");
    // SQLite parameters count from 1 in each batch: with begin = 500, numbers[500] goes to
    // parameter 1.
    for (size_t i = begin; i < end; ++i) query.bind(static_cast<int>(i - begin + 1), numbers[i]);
    std::vector<Row> out;
    while (query.executeStep())
      out.push_back({query.getColumn(0).getString(), query.getColumn(1).getString(), query.getColumn(2).getString(), ""});
    return out;
  });
  // Each call changes only its own rows[i] and the vector keeps its size, so the calls share no
  // element. The database is not used here, and the write lock is taken only after all extracts
  // are made.
  core::parallel_for(rows.size(), [&](size_t i) {
    const ReportExtract extract = invoice::read_report_extract(decrypt_value(rows[i].stored));
    rows[i].stored = encode_report_extract(extract);
    rows[i].due_date = extract.due_date;
  });
  with_db([&](SQLite::Database& db) {
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    for (const Row& row : rows) write_report_extract(db, row.typ, row.ksef_number, row.stored, row.due_date);
    tx.commit();
  });
}

}  // namespace

std::string encode_report_extract(const ReportExtract& extract) {
  Packer packer;
  Write write{packer};
  fields(write, extract);
  return encrypt_value(packer.take());
}

std::optional<ReportExtract> decode_report_extract(std::string_view stored) {
  return decode_report_extract(stored, _get_fernet(), ExtractPart::all);
}

std::optional<ReportExtract> decode_report_extract(std::string_view stored, const core::Fernet& fernet,
                                                   ExtractPart part) {
  if (!stored.starts_with(ENC_PREFIX)) return std::nullopt;
  const std::string packed = decrypt_value(stored, fernet);
  // A result that still has the prefix counts as not decrypted, and is refused before its bytes
  // are read as lengths.
  if (packed.starts_with(ENC_PREFIX)) return std::nullopt;
  ReportExtract extract;
  Unpacker unpacker(packed);
  Read read{unpacker};
  Skip skip{unpacker};
  // Groups must be passed in the order fields() wrote them, so an unwanted one is stepped over,
  // not left out. Its members keep their defaults: after ExtractPart::statements the invoice
  // number is empty. Amounts and currency are read for every part.
  if (part == ExtractPart::statements) list_fields(skip, extract);
  else list_fields(read, extract);
  amount_fields(read, extract);
  if (part == ExtractPart::lists) statement_fields(skip, extract);
  else statement_fields(read, extract);
  read(extract.amounts.currency);
  // Bytes left over mean that the text was packed with other fields, so it is refused just like
  // one cut short.
  if (!unpacker.ok() || !unpacker.done()) return std::nullopt;
  return extract;
}

void write_report_extract(SQLite::Database& db, std::string_view typ, std::string_view ksef_number,
                          std::string_view stored, std::string_view due_date) {
  SQLite::Statement query(db,
                          "INSERT OR REPLACE INTO faktury_extract (typ, ksef_number, extract_version, extract_data, due_date)"
                          " VALUES (?, ?, ?, ?, ?)");
  query.bind(1, std::string(typ));
  query.bind(2, std::string(ksef_number));
  query.bind(3, invoice::REPORT_EXTRACT_VERSION);
  query.bind(4, std::string(stored));
  // The plain column gets the trimmed date for sorting, while the encrypted extract keeps the text
  // as it was read.
  query.bind(5, core::trim(due_date));
  query.exec();
}

void write_report_extract_of(SQLite::Database& db, std::string_view typ, std::string_view ksef_number,
                             const invoice::ReportExtract& extract) {
  write_report_extract(db, typ, ksef_number, encode_report_extract(extract), extract.due_date);
}

// CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so due_date is added by a step of
// its own. The search for missing extracts names the index in its query and fails without it, so
// it runs after this transaction.
void init_faktury_extract_table() {
  with_db([](SQLite::Database& db) {
    SQLite::Transaction tx(db);
    db.exec(
        "CREATE TABLE IF NOT EXISTS faktury_extract (typ TEXT NOT NULL, ksef_number TEXT NOT NULL,"
        " extract_version INTEGER NOT NULL, extract_data TEXT, PRIMARY KEY (typ, ksef_number)) WITHOUT ROWID");
    // The payment due date in the clear, so that the dashboard sorts a whole tab by it; the rest
    // of the extract stays encrypted.
    add_column_if_missing(db, "faktury_extract", "due_date", "TEXT");
    // The start's search for missing extracts reads this small index, not the extracts.
    db.exec("CREATE INDEX IF NOT EXISTS idx_faktury_extract_version ON faktury_extract(typ, ksef_number, extract_version)");
    for (const char* trigger : TRIGGERS) db.exec(trigger);
    add_report_source_version(db);
    tx.commit();
  });
  const std::vector<std::string> numbers = numbers_without_extract();
  if (numbers.empty()) return;
  const auto start = std::chrono::steady_clock::now();
  std::cout << "Przygotowanie danych do raportow: " << numbers.size() << " faktur (jednorazowo)..." << std::endl;
  // 1200 numbers make the batches 0 to 500, 500 to 1000 and 1000 to 1200, with min cutting the
  // last one.
  for (size_t begin = 0; begin < numbers.size(); begin += kBuildBatch)
    build_batch(numbers, begin, std::min(numbers.size(), begin + kBuildBatch));
  std::cout << "Dane do raportow gotowe ("
            << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count()
            << " s)." << std::endl;
}

}  // namespace db
