// The view of the draft list page: one row per draft with its KSeF status badge and buttons,
// and the list of invoices KSeF accepted ("Wysłane do KSeF"), kept with their receipts.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/drafts.h"

namespace web {

// The badge of a KSeF send status (compared trimmed, in lower case): text, Bootstrap classes,
// the tooltip and the description shown below it (an error's, a rejection's, a pending
// invoice's), and the KSeF number line of an accepted one.
nlohmann::json ksef_status_badge(const db::DraftListRow& row);

// `template_ids` holds the template of each draft's most recent usage (for its edit link).
nlohmann::json drafts_page_view(const std::vector<db::DraftListRow>& drafts, const std::vector<db::DraftListRow>& sent,
                                const std::unordered_map<std::int64_t, std::int64_t>& template_ids,
                                const std::string& csrf_token);

// The description as the list shows it below a badge: its first 80 characters, then "..."
// when it is longer (cut before it is escaped, so no escape sequence is ever split).
std::string short_description(const std::string& description);

}  // namespace web
