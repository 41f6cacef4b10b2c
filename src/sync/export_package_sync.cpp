/*
 * Brings one KSeF export package into the invoice store by reading the downloaded parts twice. The
 * parts go to temporary files; the first pass indexes the metadata and compares the hash of each
 * invoice file with it, and the second writes XML and metadata through part writers. The store is
 * not written to until the first pass has ended without an error. Intermediate commits carry a
 * checkpoint no later than the earliest invoice still waiting, so an interrupted run can resume
 * from there. Download, check and store must run in that order, since each relies on what the one
 * before it filled.
 */
#include "sync/export_package_sync.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "core/base64.h"
#include "core/json_text.h"
#include "ksef/export_package.h"
#include "ksef/ksef_crypto.h"
#include "ksef/ksef_error.h"
#include "sync/ksef_datetime.h"
#include "sync/sync_settings.h"

namespace invoice_sync {
namespace {

using nlohmann::json;
using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

constexpr const char* METADATA_FILE = "_metadata.json";

// An invoice that _metadata.json lists.
struct Listed {
  std::string metadata;  // the object as compact JSON text: the index of 10,000 stays small
  std::string storage_date;
  std::string invoice_hash;
  bool has_file = false;
  // Set once the invoice is handed to a part writer. It stops a second file of the same number and
  // leaves the final loop just the invoices that got no XML.
  bool stored = false;
};

// Cuts at the last slash of either kind, so "a/b\c.xml" gives "c.xml".
std::string base_name(const std::string& name) {
  size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The KSeF number of an invoice file "<number>.xml"; empty for any other file.
std::string invoice_number_of(const std::string& name) {
  std::string base = base_name(name);
  const std::string suffix = ".xml";
  // The suffix is compared case-sensitively, and a file named just ".xml" has no number and gives
  // an empty string.
  if (base.size() <= suffix.size() || base.compare(base.size() - suffix.size(), suffix.size(), suffix) != 0) return "";
  return base.substr(0, base.size() - suffix.size());
}

// Base64 of the raw digest, the form in which the metadata's invoiceHash is compared.
std::string hash_of(const std::string& content) { return core::base64_encode(ksef::sha256(content)); }

// Orders the invoices not stored yet by their storage date, so that the earliest is the checkpoint.
struct Waiting {
  TimePoint at;
  std::string number;
  // The number breaks ties: with the time alone, a set would keep just one of two invoices stored
  // at the same instant.
  bool operator<(const Waiting& other) const { return at != other.at ? at < other.at : number < other.number; }
};

class PackageRun {
 public:
  // Keeps references to its arguments, so they must outlive the run; store_export_package uses the
  // object within a single call.
  PackageRun(ksef::KsefInvoiceManager& manager, const ksef::ExportPackage& package, const ksef::EncryptionContext& context,
             const PackageTarget& target, InvoiceStorePort& store, const PackageProgress& progress)
      : manager_(manager), package_(package), context_(context), target_(target), store_(store), progress_(progress) {}

  PackageResult run() {
    download();
    check();
    return store();
  }

 private:
  void report(const std::string& message, int done) {
    // Until the metadata is indexed the total is the package's declared count; after that it is
    // the number of listed invoices.
    if (progress_) progress_(message, done, static_cast<int>(listed_.empty() ? package_.invoice_count : listed_.size()));
  }

  void download() {
    const size_t count = package_.parts.size();
    for (size_t i = 0; i < count; ++i) {
      report("Pobieranie paczki faktur z KSeF: część " + std::to_string(i + 1) + " z " + std::to_string(count), 0);
      // A tmpfile is removed when it is closed, and FilePtr closes it even when a later step
      // throws.
      files_.emplace_back(std::tmpfile(), std::fclose);
      if (!files_.back()) throw ksef::KsefError("Nie można utworzyć pliku tymczasowego na paczkę faktur.");
      manager_.download_export_part(package_.parts[i], files_.back().get());
    }
  }

  // Each pass gets its own reader, since next_file only moves forward. The readers borrow the
  // files, which stay owned by files_, and file i belongs to part i because download adds them in
  // that order.
  std::unique_ptr<ksef::PackageReader> reader() {
    std::vector<ksef::PackagePartFile> parts;
    for (size_t i = 0; i < files_.size(); ++i) {
      const ksef::ExportPart& part = package_.parts[i];
      parts.push_back({files_[i].get(), part.ordinal_number, part.part_size, part.part_hash});
    }
    return std::make_unique<ksef::PackageReader>(std::move(parts), context_.symmetric_key, context_.iv_bytes);
  }

  // The first pass: the metadata indexed, every invoice file hashed and held against it.
  void check() {
    report("Sprawdzanie paczki faktur", 0);
    auto package = reader();
    bool has_metadata = false;
    // Comparison waits until the whole package is read, because _metadata.json may come after the
    // invoice files. Only hashes are kept, so no more than one invoice's XML is in memory here.
    std::map<std::string, std::string> file_hashes;
    while (auto name = package->next_file()) {
      if (base_name(*name) == METADATA_FILE) {
        try {
          package->read_file_as_stream([&](std::istream& in) { index_metadata(in); }, PACKAGE_METADATA_LIMIT);
        } catch (const ksef::PackageFileTooLarge&) {
          throw ksef::KsefError("Plik _metadata.json paczki KSeF jest większy niż " +
                                std::to_string(PACKAGE_METADATA_LIMIT / (1024 * 1024)) + " MB.");
        }
        has_metadata = true;
      } else if (std::string number = invoice_number_of(*name); !number.empty() && !file_hashes.count(number)) {
        try {
          file_hashes.emplace(number, hash_of(package->read_file(MAX_INVOICE_XML_BYTES)));
        } catch (const ksef::PackageFileTooLarge&) {
          oversized_.insert(number);  // kept like an invoice the package left out
        }
      }
    }
    if (!has_metadata) throw ksef::KsefError("Paczka faktur z KSeF nie ma pliku _metadata.json.");
    for (const auto& number : oversized_) {
      if (!listed_.count(number)) throw ksef::KsefError("Faktura " + number + " z paczki KSeF nie ma swoich metadanych.");
    }
    // Every file must have metadata with the same hash. The reverse is not required: a listed
    // invoice without a file is no error and is stored later with its metadata alone.
    for (const auto& [number, hash] : file_hashes) {
      auto found = listed_.find(number);
      if (found == listed_.end()) throw ksef::KsefError("Faktura " + number + " z paczki KSeF nie ma swoich metadanych.");
      if (found->second.invoice_hash != hash) {
        throw ksef::KsefError("Faktura " + number + " z paczki KSeF różni się od swoich metadanych (skrót SHA-256).");
      }
      found->second.has_file = true;
    }
  }

  // Reads {"invoices": [...]} one invoice at a time: each object goes into the index and out of
  // the parser's tree at once.
  void index_metadata(std::istream& in) {
    std::string key_at_top;
    json::parser_callback_t take = [&](int depth, json::parse_event_t event, json& parsed) {
      if (event == json::parse_event_t::key && depth == 1) key_at_top = parsed.is_string() ? parsed.get<std::string>() : "";
      // Depth 0 is the outer object, 1 its keys and the array, 2 each invoice. Objects nested
      // inside an invoice end at depth 3 or more and are kept, so the invoice is complete when its
      // own end arrives.
      if (event != json::parse_event_t::object_end || depth != 2 || key_at_top != "invoices") return true;
      std::string number = core::string_member(parsed, "ksefNumber");
      // The first entry of a number wins; later duplicates are dropped.
      if (!number.empty() && !listed_.count(number)) {
        listed_[number] = {parsed.dump(-1, ' ', false, json::error_handler_t::replace), core::string_member(parsed, "permanentStorageDate"),
                           core::string_member(parsed, "invoiceHash")};
      }
      // False removes the invoice from the tree being built, so the parser does not gather the
      // whole list in memory.
      return false;
    };
    try {
      [[maybe_unused]] const json discarded = json::parse(in, take);  // the callback keeps what is needed
    } catch (const json::exception& e) {
      throw ksef::KsefError(std::string("Plik _metadata.json paczki KSeF jest nieczytelny: ") + e.what());
    }
  }

  // The second pass: every invoice with its file, one transaction per part of the package.
  PackageResult store() {
    std::set<Waiting> waiting;
    // Starts with every listed invoice, including those without a usable file. Such an invoice
    // stays in the set and holds intermediate checkpoints back: with dates 10:00, 11:00 (no file)
    // and 12:00, storing the first and the last still leaves the checkpoint at 11:00.
    for (const auto& [number, entry] : listed_) waiting.insert({instant_of(entry.storage_date), number});
    PackageResult result;
    auto package = reader();
    auto part = store_.begin_part(target_.subject, target_.tab);
    int part_of = 0;
    int handled = 0;
    report("Zapisywanie faktur", 0);
    while (auto name = package->next_file()) {
      std::string number = invoice_number_of(*name);
      auto found = listed_.find(number);
      // Oversized files must be skipped before the read below, which would throw on them again.
      if (number.empty() || found == listed_.end() || found->second.stored || oversized_.count(number)) continue;
      std::string xml = package->read_file(MAX_INVOICE_XML_BYTES);
      // The file has been read from the package a second time, so the bytes about to be stored are
      // checked, not just those of the first pass.
      if (hash_of(xml) != found->second.invoice_hash) {
        throw ksef::KsefError("Faktura " + number + " z paczki KSeF różni się od swoich metadanych (skrót SHA-256).");
      }
      // What came before this file was read from parts already checked to their end: it is kept
      // with the checkpoint at the first invoice still waiting (this one, or an earlier one).
      if (package->parts_done() > part_of) {
        // The set cannot be empty here: the current invoice is listed, not yet stored, and is
        // erased only after it has been added.
        part->commit(storage_date_or_from(waiting.begin()->number));
        part = store_.begin_part(target_.subject, target_.tab);
        part_of = package->parts_done();
      }
      // Counts XML that is new to the store; an invoice whose add returns false is still handled
      // and leaves the waiting set.
      if (add(*part, number, found->second, std::move(xml))) ++result.stored;
      waiting.erase({instant_of(found->second.storage_date), number});
      if (++handled % 50 == 0) report("Zapisywanie faktur", handled);
    }
    // What is left gets its metadata stored without XML, so the number remains known to the store.
    // Oversized invoices are reported by message, the others only counted.
    for (auto& [number, entry] : listed_) {
      if (entry.stored) continue;
      add(*part, number, entry, std::nullopt);
      if (oversized_.count(number)) result.oversized.push_back(oversized_xml_message(number));
      else ++result.without_xml;
    }
    // Every listed invoice has now been added, with or without XML, so the checkpoint may move to
    // the package's end whatever is still in the waiting set.
    part->commit(target_.end_checkpoint);
    report("Zapisywanie faktur", static_cast<int>(listed_.size()));
    return result;
  }

  // True when the invoice's XML is new to the store.
  bool add(PartWriter& part, const std::string& number, Listed& entry, std::optional<std::string> xml) {
    entry.stored = true;
    return part.add({number, entry.storage_date, json::parse(entry.metadata), std::move(xml)});
  }

  // An invoice without a readable date sorts first: the checkpoint then stays at the start.
  static TimePoint instant_of(const std::string& date) {
    // A date without an offset names no definite instant, so it is treated like an unreadable one.
    auto parsed = _parse_iso_datetime(date);
    return parsed && parsed->has_offset ? parsed->instant : TimePoint::min();
  }

  std::string storage_date_or_from(const std::string& number) const {
    const std::string& date = listed_.at(number).storage_date;
    // Returns KSeF's own date text, not a reformatted one; an unreadable date falls back to the
    // start of the target range.
    return instant_of(date) == TimePoint::min() ? target_.from : date;
  }

  ksef::KsefInvoiceManager& manager_;
  const ksef::ExportPackage& package_;
  const ksef::EncryptionContext& context_;
  const PackageTarget& target_;
  InvoiceStorePort& store_;
  const PackageProgress& progress_;
  std::vector<FilePtr> files_;
  std::map<std::string, Listed> listed_;
  std::set<std::string> oversized_;
};

}  // namespace

PackageResult store_export_package(ksef::KsefInvoiceManager& manager, const ksef::ExportPackage& package,
                                   const ksef::EncryptionContext& context, const PackageTarget& target,
                                   InvoiceStorePort& store, const PackageProgress& progress) {
  return PackageRun(manager, package, context, target, store, progress).run();
}

}  // namespace invoice_sync
