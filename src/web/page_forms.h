// The per-page form tokens of the catalogue and seller pages: every rendering stores a fresh
// token and every accepted POST or DELETE replaces it, so each page load allows one change.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace web {

constexpr const char* CONTRACTORS_CSRF = "contractors_csrf";
constexpr const char* PRODUCTS_CSRF = "products_csrf";
constexpr const char* SELLER_SETTINGS_CSRF = "seller_settings_csrf";

// True when the form field csrf_token (trimmed) matches the page's token, which is then
// replaced; otherwise flashes the stale-form message and redirects to `page`.
bool accept_page_form(const httplib::Request& req, httplib::Response& res, const char* csrf_key, const char* page);

// How a catalogue page finds and deletes its records, and names them in its answers.
struct PageRecords {
  std::optional<nlohmann::json> (*find)(std::int64_t id);
  bool (*remove)(std::int64_t id);
  const char* kind;       // "Kontrahent": `Kontrahent "{name}" został usunięty`
  const char* not_found;  // the 404 message
};

// DELETE with ?id=: after the token check, the record is deleted and the answer names it; an id
// that names no record answers 404 (the token is used up all the same).
void delete_page_record(const httplib::Request& req, httplib::Response& res, const char* csrf_key,
                        const PageRecords& records);

// A record id written as a whole number (surrounding white space allowed); nullopt otherwise.
std::optional<std::int64_t> record_id(const std::string& text);

// A catalogue record for a page: every value as text, empty text and null as null (which the
// templates read as absent), and the whole record as JSON text under record_json, which the
// page's edit form reads.
nlohmann::json page_record(const nlohmann::json& record);

// The text, or null when it is empty (a template section takes any text as true).
nlohmann::json empty_as_null(const std::string& text);

// {"status": "error", "message": message}.
nlohmann::json error_answer(const std::string& message);

}  // namespace web
