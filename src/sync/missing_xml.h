// Stage 2 of synchronisation: downloading the FA XML of invoices whose metadata is stored but
// whose document is not, at most 50 per tab and run, stopping at KSeF's first 429 or 401.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "core/clock.h"
#include "ksef/ksef_invoice_manager.h"
#include "sync/invoice_store_port.h"

namespace invoice_sync {

enum class Download { Saved, RateLimited, AuthExpired, TooLarge, Failed };

struct DownloadOutcome {
  Download kind;
  std::string message;  // of a 429 or an oversized document
};

// Downloads and stores one invoice; a 429 marks the "xml" limit and gives the message to show.
// An expired token fails every later call alike, so a 401 is told apart to stop the run. A
// document over MAX_INVOICE_XML_BYTES is not stored.
DownloadOutcome download_one(const std::string& number, const std::string& tab, ksef::KsefInvoiceManager& manager,
                             InvoiceStorePort& store, core::Clock& clock);

struct MissingXmlReport {
  bool nothing_missing = false;  // every tab's list was empty: no download was tried
  int downloaded = 0;
  std::map<std::string, int> downloaded_by_tab;  // "1".."4"
  int remaining = 0;
  std::map<std::string, int> remaining_by_tab;
  std::vector<std::string> errors;
  bool auth_expired = false;  // KSeF answered 401: the run stopped there, the login must be renewed
};

// All four tabs in order; a 429 marks the "xml" limit and ends the whole run, and so does a 401.
// A document over MAX_INVOICE_XML_BYTES is not stored and gets its own message among the errors.
MissingXmlReport download_missing_xml_all_tabs(ksef::KsefInvoiceManager& manager, InvoiceStorePort& store,
                                               core::Clock& clock);

struct TabXmlReport {
  bool nothing_missing = false;
  int saved = 0;
  int remaining = 0;
  std::string rate_limit_message;      // set when a 429 stopped the run
  bool auth_expired = false;           // a 401 stopped the run
  std::vector<std::string> oversized;  // the message of each document over MAX_INVOICE_XML_BYTES
};

// One tab; failures other than 429, 401 and an oversized document are skipped without a message.
TabXmlReport download_missing_xml_for_tab(const std::string& tab, ksef::KsefInvoiceManager& manager,
                                          InvoiceStorePort& store, core::Clock& clock);

}  // namespace invoice_sync
