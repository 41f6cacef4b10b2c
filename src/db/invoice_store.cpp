/*
 * Keeps invoice documents encrypted in the faktury table, together with a payment mark per
 * invoice. Saving encrypts the XML and writes its report extract beside it, and reading decrypts
 * after the database work is over. The batch reads share one query path: get_stored_invoices_batch
 * fetches the rows as they are, and get_invoices_batch decrypts its result in parallel.
 */
#include "db/invoice_store.h"

#include "core/parallel_for.h"
#include "db/connection.h"
#include "db/db_crypto.h"
#include "db/report_extract_store.h"

namespace db {
namespace {

// Stays well below SQLite's limit on bound parameters; a page of the lists is far smaller.
constexpr size_t kBatchChunk = 900;

// Builds the list for an IN clause: 3 gives "?,?,?" and 0 gives empty text.
std::string placeholders(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += i ? ",?" : "?";
  return text;
}

}  // namespace

void save_invoice_to_db(std::string_view ksef_number, std::string_view xml, std::string_view tab) {
  // Encrypting and reading the extract come before the transaction, so the write lock is not held
  // during that work.
  const std::string stored = encrypt_value(xml);
  const invoice::ReportExtract extract = invoice::read_report_extract(xml);
  with_db([&](SQLite::Database& db) {
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement query(db, "INSERT OR IGNORE INTO faktury (ksef_number, xml_data, typ) VALUES (?, ?, ?)");
    query.bind(1, std::string(ksef_number));
    query.bind(2, stored);
    query.bind(3, std::string(tab));
    // The extract is written only for a row inserted just now; for a number already stored it
    // would describe a document that was not kept.
    if (query.exec() == 1) write_report_extract_of(db, tab, ksef_number, extract);
    tx.commit();
  });
}

std::optional<std::string> get_invoice_from_db(std::string_view ksef_number) {
  auto stored = with_db([&](SQLite::Database& db) -> std::optional<std::string> {
    SQLite::Statement query(db, "SELECT xml_data FROM faktury WHERE ksef_number = ?");
    query.bind(1, std::string(ksef_number));
    if (!query.executeStep() || query.getColumn(0).isNull()) return std::nullopt;
    return query.getColumn(0).getString();
  });
  if (!stored) return std::nullopt;
  return decrypt_value(*stored);
}

std::vector<std::string> get_invoices_numbers_from_faktury(std::string_view tab) {
  return with_db([&](SQLite::Database& db) {
    SQLite::Statement query(db, "SELECT ksef_number FROM faktury WHERE typ = ? ORDER BY ksef_number DESC");
    query.bind(1, std::string(tab));
    std::vector<std::string> numbers;
    while (query.executeStep()) numbers.push_back(query.getColumn(0).getString());
    return numbers;
  });
}

int toggle_payment_status(std::string_view ksef_number) {
  return with_db([&](SQLite::Database& db) {
    // The write lock is taken before the read. Otherwise two toggles at once could read the same
    // mark and both write the same new value.
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement read(db, "SELECT payment_status FROM faktury WHERE ksef_number = ?");
    read.bind(1, std::string(ksef_number));
    // Without a row the mark counts as 0, so the result is 1 although the update below matches
    // nothing.
    const int current = read.executeStep() ? read.getColumn(0).getInt() : 0;
    const int next = current ? 0 : 1;
    SQLite::Statement write(db, "UPDATE faktury SET payment_status = ? WHERE ksef_number = ?");
    write.bind(1, next);
    write.bind(2, std::string(ksef_number));
    write.exec();
    tx.commit();
    return next;
  });
}

InvoicesBatch get_stored_invoices_batch(const std::vector<std::string>& ksef_numbers) {
  InvoicesBatch batch;
  if (ksef_numbers.empty()) return batch;
  with_db([&](SQLite::Database& db) {
    for (size_t start = 0; start < ksef_numbers.size(); start += kBatchChunk) {
      // The last chunk takes what is left: 2000 numbers are read as 900, 900 and 200, each with a
      // statement of its own.
      const size_t count = std::min(kBatchChunk, ksef_numbers.size() - start);
      SQLite::Statement query(db, "SELECT ksef_number, xml_data, payment_status FROM faktury WHERE ksef_number IN (" +
                                      placeholders(count) + ")");
      for (size_t i = 0; i < count; ++i) query.bind(static_cast<int>(i + 1), ksef_numbers[start + i]);
      while (query.executeStep()) {
        // A number without a row gets no entry in either map, and one asked for twice ends up as
        // one entry.
        const std::string number = query.getColumn(0).getString();
        batch.xml[number] = query.getColumn(1).getString();
        batch.payment_status[number] = query.getColumn(2).getInt();
      }
    }
  });
  return batch;
}

InvoicesBatch get_invoices_batch(const std::vector<std::string>& ksef_numbers) {
  InvoicesBatch batch = get_stored_invoices_batch(ksef_numbers);
  std::vector<std::string*> stored;
  stored.reserve(batch.xml.size());
  // Pointers to map values stay valid while nothing is erased. Each task rewrites only its own
  // string, so the parallel loop needs no lock.
  for (auto& entry : batch.xml) stored.push_back(&entry.second);
  core::parallel_for(stored.size(), [&](size_t i) { *stored[i] = decrypt_value(*stored[i]); }, core::PARALLEL_DOCUMENT_CHUNK);
  return batch;
}

}  // namespace db
