// The fake's invoice export: POST /invoices/exports takes a snapshot of the subject's invoices by
// permanent-storage date (held at the high-water mark when asked), packs them with their
// _metadata.json into a ZIP, splits it into parts and encrypts each with the client's key; the
// status lists the parts with their sizes and hashes and the addresses they download from.
#include <algorithm>

#include "core/base64.h"
#include "fake_crypto.h"
#include "fake_dates.h"
#include "fake_state.h"
#include "fake_zip.h"

namespace fake_ksef {
namespace {

constexpr int MAX_RUNNING_EXPORTS = 10;  // KSeF's limit of exports in progress per context

FakeResponse invalid(const std::string& what) {
  return FakeResponse::bad_request(21405, "Błąd walidacji danych wejściowych: " + what);
}

// Makes the part's last block decrypt to a final byte of 0, which no PKCS#7 padding has, so the
// part never decrypts (a part encrypted with a random key still ends in a valid padding now and
// then). CBC: the byte is the last byte of the block before XOR-ed into it; a one-block part has
// only the IV before it, and is encrypted again with a random key instead.
void spoil_padding(std::string& encrypted, const std::string& plain, const std::string& iv) {
  // Padded CBC output is a multiple of 16 bytes, so less than 32 means a single block.
  if (encrypted.size() < 32) {
    // random_hex(32) gives 32 characters, and those characters themselves serve as the 32-byte
    // key.
    encrypted = aes256_cbc_encrypt(plain, random_hex(32), iv);
    return;
  }
  // The padding value, which is also the last plain byte: 20 bytes of text leave 12, and a full
  // multiple of 16 gives 16.
  const auto pad = static_cast<char>(16 - plain.size() % 16);
  // Index size - 17 is the last byte of the next-to-last block. For 20 plain bytes that is byte 15
  // of 32, and the final byte decrypts to 12 ^ 12 = 0.
  encrypted[encrypted.size() - 17] = static_cast<char>(encrypted[encrypted.size() - 17] ^ pad);
}

}  // namespace

// Validates the request, then builds the whole package at once. A bad key or a range beyond the
// high-water mark does not fail this call: the code is stored in the export and the client learns
// it from export_status after the pending polls. Invoices added later do not enter a package
// already made.
FakeResponse FakeKsef::State::start_export(const httplib::Request& req) {
  if (!authorised(req)) return FakeResponse::unauthorized();
  // With exceptions switched off a syntax error gives a discarded value, which the is_object test
  // below turns into a 400.
  json body = json::parse(req.body, nullptr, false);
  if (!body.is_object() || !body.contains("encryption") || !body["encryption"].is_object() || !body.contains("filters") ||
      !body["filters"].is_object()) {
    return invalid("encryption, filters");
  }
  const json& filters = body["filters"];
  static const std::set<std::string> subjects{"Subject1", "Subject2", "Subject3", "SubjectAuthorized"};
  std::string subject = filters.value("subjectType", "");
  if (!subjects.count(subject)) return invalid("subjectType");
  if (refused_export_subjects.count(subject)) {
    return FakeResponse::bad_request(21181, "Nieprawidłowe żądanie eksportu faktur. Nie można wyeksportować paczki faktur dla "
                                            "wybranego podmiotu (" + subject + ") i zalogowanego identyfikatora kontekstu (Nip).");
  }
  if (!filters.contains("dateRange") || !filters["dateRange"].is_object()) return invalid("dateRange");
  const json& range = filters["dateRange"];
  auto from = parse_iso_ms(range.value("from", ""));
  // A missing "to" means now, whereas a "to" that does not parse is refused below.
  auto to = range.contains("to") ? parse_iso_ms(range.value("to", "")) : std::optional<int64_t>(now_ms());
  if (!from || !to || range.value("dateType", "") != "PermanentStorage") return invalid("dateRange");
  // A range of exactly three calendar months still passes.
  if (*to > plus_three_months(*from)) return invalid("zakres dat nie może przekraczać 3 miesięcy");
  // export_status raises polls before it answers, so an export is finished once polls exceeds
  // export_pending_polls. With 2 pending polls, the third one completes it and makes polls 3. An
  // export that is not polled that far keeps its place in the limit.
  int running = static_cast<int>(std::count_if(exports.begin(), exports.end(), [&](const auto& entry) {
    return entry.second.polls <= export_pending_polls;
  }));
  if (running >= MAX_RUNNING_EXPORTS) {
    return FakeResponse::bad_request(21182, "Osiągnięto limit trwających eksportów.");
  }

  FakeExport made;
  made.download_key = random_hex(24);
  auto key = decrypt_for("SymmetricKeyEncryption", body["encryption"].value("encryptedSymmetricKey", ""));
  auto iv = core::base64_decode(body["encryption"].value("initializationVector", ""));
  // Recorded before the length check, so a test can also see a key of the wrong size.
  if (key) decrypted_keys.push_back(key->first);
  // Without a set date, or with one that does not parse, the mark is the present moment.
  const int64_t hwm = hwm_date ? parse_iso_ms(*hwm_date).value_or(now_ms()) : now_ms();
  const bool held = range.value("restrictToPermanentStorageHwmDate", false);
  // The key is judged before the range, so a request with both faults reports 415.
  if (!key || key->first.size() != 32 || !iv || iv->size() != 16) {
    made.status_code = 415;
  } else if (held && *from > hwm) {
    made.status_code = 420;
  } else {
    // With the restriction on, the range ends at the earlier of "to" and the mark, and that end is
    // reported to the client. The same end has to go to make_package, or the reported date would
    // not match the content.
    made.hwm_date = format_iso_ms(held ? std::min(*to, hwm) : *to);
    make_package(made, subject, *from, held ? std::min(*to, hwm) : *to, key->first, *iv);
  }
  std::string ref = reference("EH");
  exports[ref] = std::move(made);
  return FakeResponse::json(201, {{"referenceNumber", ref}});
}

// Selects the subject's invoices with both range ends included, orders them by storage date, cuts
// them to the package limit, then zips, splits and encrypts. An injected export_fault is applied
// at the stage it concerns, so everything before that stage stays consistent.
void FakeKsef::State::make_package(FakeExport& made, const std::string& subject, int64_t from, int64_t to,
                                   const std::string& key, const std::string& iv) {
  std::vector<const StoredInvoice*> matching;
  for (const auto& invoice : invoices) {
    if (invoice.subject_type == subject && invoice.storage_ms >= from && invoice.storage_ms <= to) matching.push_back(&invoice);
  }
  // The order must be fixed before the cut below, so that a truncated package holds the oldest
  // invoices. Equal dates keep the order in which they were added.
  std::stable_sort(matching.begin(), matching.end(),
                   [](const StoredInvoice* a, const StoredInvoice* b) { return a->storage_ms < b->storage_ms; });
  made.truncated = matching.size() > export_package_limit;
  if (made.truncated) matching.resize(export_package_limit);
  made.invoice_count = matching.size();
  // Date of the last invoice that fitted in; export_status passes it on so the client knows where
  // to continue.
  if (made.truncated) made.last_storage_date = format_iso_ms(matching.back()->storage_ms);

  // The index counts positions in the sorted and cut package, not the order of adding. An index
  // past the end means no fault.
  const bool faulty = export_fault != ExportFault::None && export_fault_index < matching.size();
  json listed = json::array();
  std::vector<ZipFile> files;
  for (size_t i = 0; i < matching.size(); ++i) {
    const StoredInvoice& invoice = *matching[i];
    // A copy, so that a wrong hash goes into this package and not into the stored invoice.
    json metadata = invoice.metadata;
    const bool here = faulty && i == export_fault_index;
    if (here && export_fault == ExportFault::WrongHash) metadata["invoiceHash"] = core::base64_encode(sha256_bytes("inna treść"));
    listed.push_back(std::move(metadata));
    // The metadata entry is already listed at this point, so the archive names an invoice whose
    // file is absent.
    if (here && export_fault == ExportFault::MissingXml) continue;
    std::string name = invoice.metadata.value("ksefNumber", "") + ".xml";
    if (here && export_fault == ExportFault::PathOutside) name = "../" + name;
    files.push_back({name, invoice.xml});
  }
  ZipFile metadata_file{"_metadata.json", json{{"invoices", listed}}.dump()};
  if (export_metadata_first) files.insert(files.begin(), metadata_file);
  else files.push_back(metadata_file);
  ZipArchive zip = make_zip(files);

  // Where the faulty invoice's data lies in the archive (its file is there for these two faults).
  size_t fault_offset = 0;
  if (faulty && (export_fault == ExportFault::DamagedZip || export_fault == ExportFault::UndecryptablePart)) {
    // Offsets follow the order of files, so a leading _metadata.json shifts each invoice by one.
    fault_offset = zip.data_offsets[export_fault_index + (export_metadata_first ? 1 : 0)];
  }
  if (faulty && export_fault == ExportFault::DamagedZip) {
    // Overwrites up to ten bytes from the third byte of the file's data, bounded by the archive's
    // end. It happens before the split, so part sizes and hashes match the damaged bytes.
    for (size_t at = fault_offset + 2; at < std::min(zip.bytes.size(), fault_offset + 12); ++at) zip.bytes[at] = '\x55';
  }

  made.size = static_cast<int64_t>(zip.bytes.size());
  // The floor of 16 also keeps the loop moving, since a part size of 0 would never advance start.
  const size_t part_size = std::max<size_t>(16, export_part_size);
  for (size_t start = 0; start < zip.bytes.size(); start += part_size) {
    std::string plain = zip.bytes.substr(start, part_size);
    // Picks the one part in which the faulty invoice's data begins. With parts of 100 bytes and
    // offset 250 it is the part starting at 200.
    const bool undecryptable = faulty && export_fault == ExportFault::UndecryptablePart && fault_offset >= start &&
                               fault_offset < start + part_size;
    FakeExportPart part;
    part.plain_size = static_cast<int64_t>(plain.size());
    part.plain_hash = core::base64_encode(sha256_bytes(plain));
    part.encrypted = aes256_cbc_encrypt(plain, key, iv);
    if (undecryptable) spoil_padding(part.encrypted, plain, iv);
    // Hashed after the spoiling, so the client's check of the encrypted part passes and the fault
    // shows up in decryption.
    part.encrypted_hash = core::base64_encode(sha256_bytes(part.encrypted));
    made.parts.push_back(std::move(part));
  }
}

// Reports a finished export with its parts. The first export_pending_polls calls answer 100; after
// that come the stored error codes or the package.
FakeResponse FakeKsef::State::export_status(const httplib::Request& req) {
  if (!authorised(req)) return FakeResponse::unauthorized();
  auto found = exports.find(req.matches[1]);
  if (found == exports.end()) return FakeResponse::bad_request(21175, "Wynik zapytania o podanym identyfikatorze nie istnieje.");
  FakeExport& made = found->second;
  if (made.polls++ < export_pending_polls) {
    return FakeResponse::json(200, {{"status", {{"code", 100}, {"description", "Eksport faktur w toku"}}}});
  }
  if (made.status_code == 415) {
    return FakeResponse::json(200, {{"status", {{"code", 415}, {"description", "Błąd odszyfrowania dostarczonego klucza"}}}});
  }
  if (made.status_code == 420) {
    return FakeResponse::json(200, {{"status", {{"code", 420},
                                                {"description", "Zakres filtrowania wykracza poza dostępny zakres danych"},
                                                {"details", {"Parametr dateRange.from jest późniejszy niż PermanentStorageHwmDate "
                                                             "przy włączonym restrictToPermanentStorageHwmDate."}}}}});
  }
  const int64_t now = now_ms();
  // Taken from the request, so the download addresses use the host and port by which the client
  // reached the fake.
  const std::string host = "http://" + req.get_header_value("Host");
  json parts = json::array();
  for (size_t i = 0; i < made.parts.size(); ++i) {
    const FakeExportPart& part = made.parts[i];
    // Adding 1001 and dropping the first digit pads with zeros: index 0 gives "001", index 11
    // gives "012".
    std::string name = found->first + "-" + std::to_string(1001 + i).substr(1) + ".zip.aes";
    // Numbers start at 1, both here and in the address; export_part subtracts 1 again.
    parts.push_back({{"ordinalNumber", i + 1},
                     {"partName", name},
                     {"method", "GET"},
                     {"url", host + "/storage/" + found->first + "/" + std::to_string(i + 1) + "?sig=" + made.download_key},
                     {"partSize", part.plain_size},
                     {"partHash", part.plain_hash},
                     {"encryptedPartSize", part.encrypted.size()},
                     {"encryptedPartHash", part.encrypted_hash},
                     {"expirationDate", format_iso_ms(now + 3600000)}});
  }
  json package = {{"invoiceCount", made.invoice_count}, {"size", made.size}, {"parts", parts}, {"isTruncated", made.truncated},
                  {"permanentStorageHwmDate", made.hwm_date}};
  if (made.truncated) package["lastPermanentStorageDate"] = made.last_storage_date;
  return FakeResponse::json(200, {{"status", {{"code", 200}, {"description", "Eksport faktur zakończony sukcesem"}}},
                                  {"completedDate", format_iso_ms(now)},
                                  {"packageExpirationDate", format_iso_ms(now + 7 * 86400000LL)},
                                  {"package", package}});
}

// Storage answers only the address it signed, and takes no KSeF token.
FakeResponse FakeKsef::State::export_part(const httplib::Request& req) {
  if (req.has_header("Authorization")) {
    return FakeResponse{400, "<Error><Code>InvalidAuthenticationInfo</Code></Error>", "application/xml", {}};
  }
  auto found = exports.find(req.matches[1]);
  // The route's pattern lets just digits through, so stoul has a number to read.
  size_t index = std::stoul(req.matches[2]);
  // An unknown export, a wrong signature and a number out of range get the same 403. The first
  // test must stay first, since the others dereference found.
  if (found == exports.end() || req.get_param_value("sig") != found->second.download_key || index < 1 ||
      index > found->second.parts.size()) {
    return FakeResponse{403, "<Error><Code>AuthenticationFailed</Code></Error>", "application/xml", {}};
  }
  const FakeExportPart& part = found->second.parts[index - 1];
  FakeResponse answer{200, part.encrypted, "application/octet-stream", {}};
  // The same value as encryptedPartHash in the status.
  answer.headers.emplace("x-ms-meta-hash", part.encrypted_hash);
  return answer;
}

namespace {
// Runs f on the state with its mutex held, so a setter called from the test thread does not
// interleave with other holders of the lock.
template <class F>
void locked(FakeKsef::State& state, F f) {
  std::lock_guard guard(state.lock);
  f(state);
}
}  // namespace

void FakeKsef::set_export_part_size(size_t bytes) { locked(*state_, [&](State& s) { s.export_part_size = bytes; }); }
void FakeKsef::set_export_package_limit(size_t invoices) {
  locked(*state_, [&](State& s) { s.export_package_limit = invoices; });
}
void FakeKsef::set_export_pending_polls(int count) { locked(*state_, [&](State& s) { s.export_pending_polls = count; }); }
void FakeKsef::set_export_metadata_first(bool first) { locked(*state_, [&](State& s) { s.export_metadata_first = first; }); }
void FakeKsef::set_export_fault(ExportFault fault, size_t invoice_index) {
  locked(*state_, [&](State& s) {
    s.export_fault = fault;
    s.export_fault_index = invoice_index;
  });
}
void FakeKsef::refuse_exports_for(const std::string& subject_type) {
  locked(*state_, [&](State& s) { s.refused_export_subjects.insert(subject_type); });
}
void FakeKsef::set_rate_limit(Endpoint endpoint, int per_second, int per_minute, int per_hour) {
  locked(*state_, [&](State& s) {
    // Creates the entry or changes it in place, so calls already counted for the endpoint stay
    // counted. A limit of 0 or less switches that window off in over_limit.
    RateLimit& limit = s.rate_limits[endpoint];
    limit.per_second = per_second;
    limit.per_minute = per_minute;
    limit.per_hour = per_hour;
  });
}
// Each call takes the lock for itself, so the four limits do not change as one step.
void FakeKsef::use_documented_limits() {
  set_rate_limit(Endpoint::QueryMetadata, 8, 16, 20);
  set_rate_limit(Endpoint::Download, 8, 16, 64);
  set_rate_limit(Endpoint::Export, 8, 16, 20);
  set_rate_limit(Endpoint::ExportStatus, 10, 60, 600);
}
// An empty function brings back the system clock, because over_limit tests it before calling.
void FakeKsef::set_limits_clock(std::function<int64_t()> now_ms) {
  locked(*state_, [&](State& s) { s.limits_clock = std::move(now_ms); });
}

}  // namespace fake_ksef
