/*
 * Writes and queries the metadata rows, which hold the KSeF JSON encrypted next to a plain
 * subject, storage date and seller NIP. Both save functions open a transaction and pass their rows
 * through a MetaWriter, which decides whether a row may be filed and brings its metadata into one
 * shape. The row queries normalise the subject first, so "2" and "Subject2" find the same rows.
 * The missing-XML queries share one condition on has_xml, so the count, the list and the oldest
 * date are drawn from the same set.
 */
#include "db/meta_store.h"

#include <algorithm>
#include <cctype>

#include "core/config_manager.h"
#include "core/text.h"
#include "db/checkpoints.h"
#include "db/connection.h"
#include "db/db_crypto.h"
#include "db/meta_fields.h"
#include "db/meta_writer.h"
#include "invoice/invoice_xml_parser.h"

namespace db {
namespace {

using nlohmann::json;

// The subject's metadata rows that have no faktury row (the subject bound as the one parameter):
// the has_xml flag the triggers keep, read through its partial index.
constexpr const char* WITHOUT_XML = " FROM faktury_meta m WHERE m.typ = ? AND m.has_xml = 0";

bool is_sales_or_purchase(std::string_view subject) { return subject == "Subject1" || subject == "Subject2"; }

// A map as given, JSON text parsed, FA XML text reduced to its seller NIP.
json metadata_map(const json& metadata) {
  if (metadata.is_object()) return metadata;
  if (!metadata.is_string()) return json::object();
  const auto& text = metadata.get_ref<const std::string&>();
  json parsed = json::parse(text, nullptr, false);
  // Text that parses as JSON is not tried as XML: "[1]" is valid but no object, so it gives {}.
  // Parsing runs without exceptions, and a discarded result is what leads on to the XML parser.
  if (!parsed.is_discarded()) return parsed.is_object() ? parsed : json::object();
  const invoice::InvoiceXmlParser parser(text);
  if (const auto nip = parser.get_text("k:Podmiot1/k:DaneIdentyfikacyjne/k:NIP"); nip && !nip->empty())
    return json{{"sellerNip", *nip}};
  return json::object();
}

// Without a value the parameter is bound as NULL, which also clears what the previous row left in
// a reused statement.
void bind_optional(SQLite::Statement& query, int index, const std::optional<std::string>& value) {
  if (value)
    query.bind(index, *value);
  else
    query.bind(index);
}

}  // namespace

MetaWriter::MetaWriter(SQLite::Database& db, std::string_view subject)
    : subject_(normalize_meta_subject_type(subject)),
      existing_(db, "SELECT typ FROM faktury_meta WHERE ksef_number = ?"),
      insert_(db,
              "INSERT OR REPLACE INTO faktury_meta (ksef_number, typ, permanent_storage_date, meta_json, nip)"
              " VALUES (?, ?, ?, ?, ?)") {}

void MetaWriter::write(std::string_view ksef_number, const std::optional<std::string>& permanent_storage_date,
                       const json& metadata) {
  // The insert replaces an existing row, so this check must come first. With the number filed as
  // Subject2, a writer for Subject3 returns here and leaves the subject, date and metadata of that
  // row as they were. Writers for Subject1 and Subject2 skip the lookup and may refile a row.
  if (!is_sales_or_purchase(subject_) && filed_as_sales_or_purchase(ksef_number)) return;
  const json meta = metadata_map(metadata);
  const std::string seller_nip = meta_seller_nip(meta);
  insert_.bind(1, std::string(ksef_number));
  insert_.bind(2, subject_);
  bind_optional(insert_, 3, permanent_storage_date);
  // The replace handler turns invalid UTF-8 into the replacement character. With the default
  // handler dump would throw, and one bad name would abort the whole page.
  insert_.bind(4, encrypt_value(meta.dump(-1, ' ', false, json::error_handler_t::replace)));
  bind_optional(insert_, 5, seller_nip.empty() ? std::nullopt : std::optional(seller_nip));
  insert_.exec();
  insert_.reset();
}

bool MetaWriter::filed_as_sales_or_purchase(std::string_view ksef_number) {
  existing_.bind(1, std::string(ksef_number));
  const bool filed = existing_.executeStep() && is_sales_or_purchase(existing_.getColumn(0).getString());
  // The step may have stopped on a row. SQLite refuses new bindings until the statement is reset,
  // so the next lookup depends on this.
  existing_.reset();
  return filed;
}

const std::map<std::string, std::string> META_SUBJECT_MAP = {
    {"1", "Subject1"}, {"2", "Subject2"}, {"3", "Subject3"}, {"4", "Subject4"}};

std::string normalize_meta_subject_type(std::string_view value) {
  std::string text = core::trim(value);
  if (const auto it = META_SUBJECT_MAP.find(text); it != META_SUBJECT_MAP.end()) return it->second;
  // Only the seven letters are compared without case, the digit is kept: "SUBJECT3" gives
  // "Subject3", while "subject5" fails the range check and comes back as it was typed.
  if (text.size() == 8 && text[7] >= '1' && text[7] <= '4') {
    std::string lower = text.substr(0, 7);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "subject") return "Subject" + text.substr(7);
  }
  return text;
}

void save_faktura_meta(std::string_view ksef_number, std::string_view subject,
                       const std::optional<std::string>& permanent_storage_date, const json& metadata) {
  with_db([&](SQLite::Database& db) {
    // IMMEDIATE takes the write lock before the writer looks up the existing subject, so no other
    // connection can refile the number between that lookup and the insert.
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    MetaWriter writer(db, subject);
    writer.write(ksef_number, permanent_storage_date, metadata);
    tx.commit();
  });
}

void save_faktura_meta_page(std::string_view subject, const std::vector<MetaPageRow>& rows,
                            const std::optional<std::string>& checkpoint) {
  with_db([&](SQLite::Database& db) {
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    MetaWriter writer(db, subject);
    for (const auto& row : rows) writer.write(row.ksef_number, row.permanent_storage_date, row.metadata);
    // Also written for an empty page, so the checkpoint can move on when a query brought no rows.
    if (checkpoint) write_checkpoint(db, Checkpoint::metadata, subject, *checkpoint);
    tx.commit();
  });
}

json get_faktura_meta_dict(std::string_view ksef_number) {
  const auto stored = with_db([&](SQLite::Database& db) -> std::optional<std::string> {
    SQLite::Statement query(db, "SELECT meta_json FROM faktury_meta WHERE ksef_number = ?");
    query.bind(1, std::string(ksef_number));
    if (!query.executeStep() || query.getColumn(0).isNull()) return std::nullopt;
    return query.getColumn(0).getString();
  });
  if (!stored || stored->empty()) return json::object();
  // Parsing without exceptions gives a discarded value for text that is not JSON, and the next
  // line turns that into {} as well.
  json meta = json::parse(decrypt_value(*stored), nullptr, false);
  return meta.is_object() ? meta : json::object();
}

bool has_any_invoices() {
  return with_db([](SQLite::Database& db) {
    SQLite::Statement query(db, "SELECT 1 FROM faktury_meta LIMIT 1");
    return query.executeStep();
  });
}

bool has_invoices_of_subject(std::string_view subject) {
  return with_db([&](SQLite::Database& db) {
    SQLite::Statement query(db, "SELECT 1 FROM faktury_meta WHERE typ = ? LIMIT 1");
    query.bind(1, normalize_meta_subject_type(subject));
    return query.executeStep();
  });
}

void save_faktura_meta_hwm(std::string_view subject, std::string_view hwm_date) {
  with_db([&](SQLite::Database& db) { write_checkpoint(db, Checkpoint::metadata, subject, hwm_date); });
}

std::optional<std::string> get_last_hwm_date(std::string_view subject) {
  return with_db([&](SQLite::Database& db) { return read_checkpoint(db, Checkpoint::metadata, subject); });
}

std::vector<std::string> get_missing_xml_ksef_numbers(std::string_view subject, int limit) {
  return with_db([&](SQLite::Database& db) {
    // SQLite sorts NULL first in ascending order, so rows without a storage date lead the list and
    // take up places within the limit.
    SQLite::Statement query(db, std::string("SELECT m.ksef_number") + WITHOUT_XML +
                                    " ORDER BY m.permanent_storage_date ASC LIMIT ?");
    query.bind(1, normalize_meta_subject_type(subject));
    query.bind(2, limit);
    std::vector<std::string> numbers;
    while (query.executeStep()) numbers.push_back(query.getColumn(0).getString());
    return numbers;
  });
}

int64_t get_missing_xml_count(std::string_view subject) {
  return with_db([&](SQLite::Database& db) {
    SQLite::Statement query(db, std::string("SELECT COUNT(*)") + WITHOUT_XML);
    query.bind(1, normalize_meta_subject_type(subject));
    // COUNT(*) without grouping yields one row even when nothing matches, so the step result needs
    // no check.
    query.executeStep();
    return query.getColumn(0).getInt64();
  });
}

std::optional<std::string> get_oldest_missing_xml_date(std::string_view subject) {
  return with_db([&](SQLite::Database& db) -> std::optional<std::string> {
    SQLite::Statement query(db, std::string("SELECT MIN(m.permanent_storage_date)") + WITHOUT_XML);
    query.bind(1, normalize_meta_subject_type(subject));
    // MIN over no rows still yields a row, holding NULL, so the null test is what detects an empty
    // set. MIN also skips NULL dates: rows that all lack a date give nullopt although the count is
    // above zero.
    if (!query.executeStep() || query.getColumn(0).isNull()) return std::nullopt;
    return query.getColumn(0).getString();
  });
}

void reclassify_subject3_rows() {
  try {
    const auto credentials = core::config_manager().get_ksef_credentials();
    if (!credentials || credentials->nip.empty()) return;
    // The hyphen makes the match cover the whole NIP. For NIP 1234567890 the first 11 characters
    // are compared with "1234567890-", so a number starting with these becomes Subject1. ?1 stands
    // twice in the statement but is bound once.
    const std::string prefix = credentials->nip + "-";
    with_db([&](SQLite::Database& db) {
      SQLite::Statement query(db,
                              "UPDATE faktury_meta SET typ = CASE WHEN substr(ksef_number, 1, length(?1)) = ?1"
                              " THEN 'Subject1' ELSE 'Subject2' END WHERE typ = 'Subject3'");
      query.bind(1, prefix);
      query.exec();
    });
  } catch (const std::exception&) {
    // The rows keep their classification until the next start.
  }
}

}  // namespace db
