// One KSeF export package into the store. The parts are downloaded to temporary files (never
// a whole package in memory), then the package is read once to check it whole: every part
// decrypts, the archive is sound, every invoice file lies in the package's folder, has its
// metadata and the hash the metadata gives. Only then is it read again and stored, one
// transaction per part with the export checkpoint, which stays before the first invoice not
// yet stored; the last transaction adds the invoices the package listed without their file (or
// with one over MAX_INVOICE_XML_BYTES) and moves the checkpoint to where the package ends. A
// failure stores nothing of it.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "ksef/ksef_export_records.h"
#include "ksef/ksef_invoice_manager.h"
#include "sync/invoice_store_port.h"

namespace invoice_sync {

inline constexpr size_t PACKAGE_METADATA_LIMIT = 512 * 1024 * 1024;  // _metadata.json of 10,000 invoices

struct PackageTarget {
  std::string subject;           // "Subject1".."Subject4"
  std::string tab;               // "1".."4"
  std::string from;              // where the export started (the checkpoint until something is stored)
  std::string end_checkpoint;    // where the next export starts once all of it is stored
};

struct PackageResult {
  int stored = 0;       // invoices whose XML the store did not hold before
  int without_xml = 0;  // listed in _metadata.json without a file: left for the download by number
  std::vector<std::string> oversized;  // the message of each file over MAX_INVOICE_XML_BYTES (kept without it)
};

// (stored so far, of how many); the message says which step runs.
using PackageProgress = std::function<void(const std::string& message, int done, int total)>;

// Throws KsefError with the message shown to the user.
PackageResult store_export_package(ksef::KsefInvoiceManager& manager, const ksef::ExportPackage& package,
                                   const ksef::EncryptionContext& context, const PackageTarget& target,
                                   InvoiceStorePort& store, const PackageProgress& progress);

}  // namespace invoice_sync
