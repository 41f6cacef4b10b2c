/*
 * Fetches stored invoices' missing documents one at a time through download_one, which turns each
 * answer of KSeF into an outcome and saves the document when there is one. The two loops above it
 * differ in scope and in what they report, but both take their list of numbers from the store
 * first, stop at a 429 or 401 and go on after other failures. What remains is counted in the store
 * after the loop, not worked out from the outcomes.
 */
#include "sync/missing_xml.h"

#include "core/log.h"
#include "sync/rate_limit_state.h"
#include "sync/sync_settings.h"

namespace invoice_sync {
namespace {

const std::vector<std::string> TABS{"1", "2", "3", "4"};

}  // namespace

DownloadOutcome download_one(const std::string& number, const std::string& tab, ksef::KsefInvoiceManager& manager,
                             InvoiceStorePort& store, core::Clock& clock) {
  auto xml = manager.get_invoice_by_ksef_number(number, MAX_INVOICE_XML_BYTES);
  // An empty document counts as not received: storing it could pass for a finished download, so it
  // goes on to the failure cases below.
  if (xml && !xml->empty()) {
    store.save_invoice_to_db(number, *xml, tab);
    return {Download::Saved, ""};
  }
  // Tested before the status, because an oversized document whose status is neither 401 nor 429
  // would otherwise end as a plain failure.
  if (manager.last_document_too_large) return {Download::TooLarge, oversized_xml_message(number)};
  // No status at all becomes 0 and so ends as Failed.
  int status = manager.last_status_code.value_or(0);
  if (status == 401) return {Download::AuthExpired, ""};
  if (status != 429) {
    core::log_warning("Nie pobrano XML dla " + number + ": " + manager.last_error_reason);
    return {Download::Failed, ""};
  }
  mark_rate_limit_of_answer(manager, "xml", clock);
  std::string message = !manager.last_rate_limit_message.empty()
                            ? manager.last_rate_limit_message
                            : "Przekroczono limit zapytań do KSeF (HTTP 429). Poczekaj chwilę i spróbuj ponownie.";
  return {Download::RateLimited, message};
}

MissingXmlReport download_missing_xml_all_tabs(ksef::KsefInvoiceManager& manager, InvoiceStorePort& store,
                                               core::Clock& clock) {
  MissingXmlReport report;
  std::map<std::string, std::vector<std::string>> missing;
  bool any = false;
  for (const auto& tab : TABS) {
    // Dereferencing the subject relies on TABS holding only tabs that subject_for_tab knows; a new
    // entry here needs a subject there.
    missing[tab] = store.get_missing_xml_ksef_numbers(*subject_for_tab(tab), MISSING_XML_BATCH);
    any = any || !missing[tab].empty();
  }
  if (!any) {
    report.nothing_missing = true;
    return report;
  }
  bool stopped = false;
  for (const auto& tab : TABS) {
    report.downloaded_by_tab[tab] = 0;
    for (const auto& number : missing[tab]) {
      // Leaves only the inner loop. The outer one still visits the later tabs, so each gets its 0
      // in downloaded_by_tab even when the run stopped early.
      if (stopped) break;
      DownloadOutcome outcome = download_one(number, tab, manager, store, clock);
      if (outcome.kind == Download::Saved) {
        ++report.downloaded_by_tab[tab];
        ++report.downloaded;
      } else if (outcome.kind == Download::RateLimited) {
        report.errors.push_back(outcome.message);
        stopped = true;
      } else if (outcome.kind == Download::AuthExpired) {
        report.auth_expired = true;
        stopped = true;
      } else if (outcome.kind == Download::TooLarge) {
        report.errors.push_back(outcome.message);
      } else {
        report.errors.push_back("Nie pobrano XML dla: " + number);
      }
    }
  }
  for (const auto& tab : TABS) {
    // Counts past the batch too: with 120 missing and a full batch of 50 saved, 70 remain for
    // later runs.
    report.remaining_by_tab[tab] = store.get_missing_xml_count(*subject_for_tab(tab));
    report.remaining += report.remaining_by_tab[tab];
  }
  return report;
}

TabXmlReport download_missing_xml_for_tab(const std::string& tab, ksef::KsefInvoiceManager& manager,
                                          InvoiceStorePort& store, core::Clock& clock) {
  TabXmlReport report;
  // An unknown tab doesn't throw here, unlike a bare dereference would risk: its own text is used
  // as the subject.
  std::string subject = subject_for_tab(tab).value_or(tab);
  std::vector<std::string> numbers;
  if (store.get_missing_xml_count(subject) > 0) numbers = store.get_missing_xml_ksef_numbers(subject, MISSING_XML_BATCH);
  if (numbers.empty()) {
    report.nothing_missing = true;
    return report;
  }
  for (const auto& number : numbers) {
    DownloadOutcome outcome = download_one(number, tab, manager, store, clock);
    if (outcome.kind == Download::Saved) ++report.saved;
    if (outcome.kind == Download::TooLarge) report.oversized.push_back(outcome.message);
    if (outcome.kind == Download::RateLimited) {
      report.rate_limit_message = outcome.message;
      break;
    }
    if (outcome.kind == Download::AuthExpired) {
      report.auth_expired = true;
      break;
    }
  }
  // Also reached after a break, so a run cut short still reports how much is left.
  report.remaining = store.get_missing_xml_count(subject);
  return report;
}

}  // namespace invoice_sync
