/*
 * Turns draft rows from the database into the JSON the list page is rendered from. Both lists
 * start from the same common columns, badge included; open drafts then gain their edit link and
 * creation time, while sent invoices gain their number and local sending time. Blank values become
 * a dash, a default or null along the way, so the page gets a value to show or test.
 */
#include "web/drafts_page_view.h"

#include "core/clock.h"
#include "core/money_text.h"
#include "core/text.h"
#include "fa3/fa3_text.h"
#include "invoice/display_html.h"
#include "sync/ksef_datetime.h"

namespace web {
namespace {

using nlohmann::json;

constexpr size_t SHORT_DESCRIPTION_CHARS = 80;

// Only the test is trimmed: a value with text in it is passed on with its outer spaces.
json text_or(const std::string& value, const char* fallback) {
  return core::trim(value).empty() ? json(fallback) : json(value);
}

json null_if_empty(const std::string& value) { return core::trim(value).empty() ? json() : json(value); }


// A stored UTC time as the user's local time to the minute; "—" when there is none.
std::string local_minute(const std::string& utc) {
  const auto parsed = invoice_sync::_parse_iso_datetime(utc);
  // A time that cannot be parsed is shown as stored, cut to 16 characters, the length of
  // "YYYY-MM-DD HH:MM".
  if (!parsed) return utc.empty() ? "—" : utc.substr(0, 16);
  return core::local_time_text(parsed->instant, "%Y-%m-%d %H:%M");
}

// A list made up of pairs that start with a string becomes a JSON object, so update() can merge it
// into the badge's defaults.
json badge(const char* text, const char* classes) { return {{"text", text}, {"classes", classes}}; }

// The columns both lists show alike.
json common_row(const db::DraftListRow& row) {
  return {{"id", std::to_string(row.id)},
          {"invoice_number", text_or(row.invoice_number, "—")},
          {"has_number", !core::trim(row.invoice_number).empty()},
          {"invoice_type", text_or(row.invoice_type, "FV")},
          {"issue_date", text_or(row.issue_date, "—")},
          {"buyer_name", text_or(row.buyer_name, "—")},
          {"buyer_nip", text_or(row.buyer_nip, "—")},
          {"gross", core::polish_money(row.total_gross_amount, row.currency)},
          {"ksef_number_html", invoice::ksef_number_html(row.ksef_number)},
          {"badge", ksef_status_badge(row)},
          {"has_upo", row.has_upo}};
}

}  // namespace

std::string short_description(const std::string& description) {
  // Lengths count characters, not bytes, so a Polish letter is never cut in half. 80 characters
  // stay whole; 81 become the first 80 plus "...", 83 in all.
  if (fa3::utf8_length(description) <= SHORT_DESCRIPTION_CHARS) return description;
  return fa3::utf8_prefix(description, SHORT_DESCRIPTION_CHARS) + "...";
}

json ksef_status_badge(const db::DraftListRow& row) {
  // The branches compare this normalized state, while the last one shows the status as stored.
  const std::string status = db::draft_send_state(row.ksef_send_status);
  const std::string description = core::trim(row.ksef_last_description);
  // Every key the badge fragment reads is set, so that none is looked up in the row around it.
  json out = {{"ksef_number", nullptr}, {"tooltip", nullptr}, {"help", false}, {"note", nullptr}, {"note_classes", nullptr}};
  if (status.empty()) {
    out.update(badge("Nie wysłano", "text-bg-secondary"));
  } else if (status == "accepted") {
    out.update(badge("Przyjęta", "text-bg-success"));
    out["ksef_number"] = null_if_empty(row.ksef_number);
  } else if (status == "sending" || status == "processing") {
    out.update(badge("W toku", "text-bg-warning"));
    // A pending invoice's note tells the user to refresh it (KSeF may hold it).
    if (status == "processing" && !description.empty()) {
      out["note"] = short_description(description);
      out["note_classes"] = "text-muted";
      out["tooltip"] = description;
    }
  } else if (status == "rejected" || status == "error") {
    out.update(badge(status == "error" ? "Błąd" : "Odrzucona", "text-bg-danger"));
    const std::string full = description.empty() ? "Nieznany błąd" : description;
    out["tooltip"] = full;
    out["help"] = true;
    // A rejection without a description keeps the "unknown error" text in its tooltip only; an
    // error shows it as a note too.
    if (status == "error" || !description.empty()) {
      out["note"] = short_description(full);
      out["note_classes"] = "text-danger";
    }
  } else {
    // An unknown status is shown by its own text, so a new one stays visible. It is a std::string,
    // which badge() does not take.
    out.update(json{{"text", row.ksef_send_status}, {"classes", "text-bg-info"}});
  }
  out["status"] = status;
  return out;
}

json drafts_page_view(const std::vector<db::DraftListRow>& drafts, const std::vector<db::DraftListRow>& sent,
                      const std::unordered_map<std::int64_t, std::int64_t>& template_ids, const std::string& csrf_token) {
  json draft_rows = json::array();
  for (const auto& row : drafts) {
    json view = common_row(row);
    // A locked draft gets no edit_url at all, so the page has to look at edit_locked before
    // reading it.
    const bool locked = db::is_draft_ksef_locked(row.ksef_send_status);
    view["edit_locked"] = locked;
    if (!locked) {
      std::string url = "/wystaw-fakture?edit_draft_id=" + std::to_string(row.id);
      // Draft 7 last used with template 3 gives "/wystaw-fakture?edit_draft_id=7&template_id=3"; a
      // draft missing from the map gets the link without template_id.
      if (const auto id = template_ids.find(row.id); id != template_ids.end())
        url += "&template_id=" + std::to_string(id->second);
      view["edit_url"] = url;
    }
    // Cut to the minute as stored, without the change to local time that sent_at gets.
    view["created_at"] = row.created_at.empty() ? "—" : row.created_at.substr(0, 16);
    draft_rows.push_back(std::move(view));
  }
  json sent_rows = json::array();
  for (const auto& row : sent) {
    json view = common_row(row);
    view["ksef_number"] = row.ksef_number;
    // Must follow common_row, which fills the badge; the key is set to null and not erased, so the
    // fragment still finds it.
    view["badge"]["ksef_number"] = nullptr;  // the number has a column of its own here
    view["sent_at"] = local_minute(row.ksef_sent_at);
    sent_rows.push_back(std::move(view));
  }
  // The arrays go in as copies because the flags and the count read them afterwards; moved arrays
  // would make both lists look empty.
  return {{"title", "Faktury robocze"},
          {"drafts", draft_rows},
          {"has_drafts", !draft_rows.empty()},
          {"sent", sent_rows},
          {"has_sent", !sent_rows.empty()},
          {"sent_count", std::to_string(sent_rows.size())},
          {"csrf_token", csrf_token}};
}

}  // namespace web
