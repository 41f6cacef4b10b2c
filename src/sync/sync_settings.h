// Settings and constants of invoice synchronisation, most of them from the environment.
#pragma once
#include <atomic>
#include <optional>
#include <string>

namespace invoice_sync {

inline constexpr int META_WINDOW_DAYS = 89;      // KSeF refuses ranges over three months
inline constexpr int META_PAGE_SIZE = 250;
inline constexpr int MISSING_XML_BATCH = 50;     // per tab and run
inline constexpr size_t SYNC_JOB_LOG_LENGTH = 20;
inline constexpr int DEFAULT_RESUME_MAX_ATTEMPTS = 6;
// "Pobierz z KSeF" downloads by number when a tab has at most this many new invoices, and by
// export above it (an export costs one of KSeF's 20 exports an hour, a download one of 64).
inline constexpr int BY_NUMBER_AT_MOST = 10;
// How long the export of one package is waited for before the tab gives up.
inline constexpr int EXPORT_WAIT_SECONDS = 20 * 60;
// The largest FA XML document the program stores, reads or prints: well above KSeF's own
// limits (1 MB, 3 MB with attachments, raised for some taxpayers). A longer one is not
// downloaded beyond it, nor stored; its invoice stays listed without XML.
inline constexpr size_t MAX_INVOICE_XML_BYTES = 8'000'000;

// "Faktura N: dokument XML jest większy niż 8 MB ..." for a document over the bound.
std::string oversized_xml_message(const std::string& ksef_number);

// What every stage says when KSeF no longer accepts the access token.
inline constexpr const char* AUTH_EXPIRED_MESSAGE = "Sesja KSeF wygasła (401). Zaloguj się ponownie.";

// The wait used when KSeF names none; 15 unless load_rate_limit_wait_seconds() read another.
extern std::atomic<int> RATE_LIMIT_WAIT_SECONDS;

// Reads KSEF_RATE_LIMIT_WAIT_SECONDS (default "15") into RATE_LIMIT_WAIT_SECONDS; throws
// std::invalid_argument when it is not a whole number (the program must not start then).
void load_rate_limit_wait_seconds();

// KSEF_INITIAL_META_FROM trimmed, nothing when empty.
std::optional<std::string> initial_meta_from();

// KSEF_RATE_LIMIT_RESUME_MAX_ATTEMPTS (default 6, at least 1); throws std::invalid_argument
// when it is not a whole number.
int resume_max_attempts();

// The tab's name as the dashboard shows it: "Sprzedażowe", "Zakupowe", "Inne", "Upoważnione".
const char* tab_title(const std::string& tab);

// "1".."4" → "Subject1".."Subject4"; nothing for any other tab.
std::optional<std::string> subject_for_tab(const std::string& tab);

}  // namespace invoice_sync
