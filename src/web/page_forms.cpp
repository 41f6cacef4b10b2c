/*
 * Shared steps for pages that manage named records: checking the CSRF token, deleting by id and
 * shaping records for templates. A refused form gets a flash message and a redirect, while a
 * refused delete gets JSON. An accepted token is replaced at once, before the action itself runs.
 */
#include "web/page_forms.h"

#include "core/text.h"
#include "web/app.h"
#include "web/csrf.h"
#include "web/form.h"

namespace web {
namespace {

// The header X-CSRF-Token (trimmed) must match the page's token, which is then replaced;
// otherwise the answer is 403 with the JSON error.
bool accept_page_delete(const httplib::Request& req, httplib::Response& res, const char* csrf_key) {
  Session& session = current_session();
  if (!tokens_match(session.get(csrf_key), trim(req.get_header_value("X-CSRF-Token")))) {
    send_json(res, error_answer("Brak lub nieprawidlowy token CSRF"), 403);
    return false;
  }
  rotate_csrf_token(session, csrf_key);
  return true;
}

}  // namespace

// When this returns false the response is already written, so the route must stop there.
bool accept_page_form(const httplib::Request& req, httplib::Response& res, const char* csrf_key, const char* page) {
  Session& session = current_session();
  if (!is_form_csrf_valid(session, csrf_key, req)) {
    session.flash("Sesja formularza wygasla. Odswiez strone i sprobuj ponownie.", "danger");
    redirect(res, page);
    return false;
  }
  rotate_csrf_token(session, csrf_key);
  return true;
}

void delete_page_record(const httplib::Request& req, httplib::Response& res, const char* csrf_key,
                        const PageRecords& records) {
  if (!accept_page_delete(req, res, csrf_key)) return;
  auto id = record_id(form_value(req, "id"));
  // An id that is no whole number and an id without a record end in the same 404.
  auto record = id ? records.find(*id) : std::nullopt;
  if (!record) return send_json(res, error_answer(records.not_found), 404);
  // The record was fetched before this, so its name is still at hand for the message.
  records.remove(*id);
  send_json(res, {{"status", "success"},
                  {"message", std::string(records.kind) + " \"" + record->value("name", std::string()) + "\" został usunięty"}});
}

std::optional<std::int64_t> record_id(const std::string& text) {
  auto id = core::parse_whole_number(trim(text));
  if (!id) return std::nullopt;
  return static_cast<std::int64_t>(*id);
}

nlohmann::json page_record(const nlohmann::json& record) {
  nlohmann::json view = nlohmann::json::object();
  // Values other than text and null become their JSON text: 5 turns into "5" and false into
  // "false".
  for (const auto& [key, value] : record.items()) {
    // Empty text is no value to the templates, whose sections take any text as true.
    view[key] = value.is_string() ? empty_as_null(value.get<std::string>()) : value.is_null() ? nullptr : nlohmann::json(value.dump());
  }
  // Holds the record with its original types, which the loop above has turned into text. It is set
  // last, so it replaces a field of the same name.
  view["record_json"] = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return view;
}

nlohmann::json empty_as_null(const std::string& text) { return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text); }

nlohmann::json error_answer(const std::string& message) { return {{"status", "error"}, {"message", message}}; }

}  // namespace web
