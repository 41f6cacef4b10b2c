// The invoice templates API used by the template editor of every page: list, read, create,
// update, delete, make default and check a profile. Changes need the templates' CSRF token.
#include <exception>

#include "core/text.h"
#include "db/invoice_templates.h"
#include "fa3/fa3_text.h"
#include "issue/form_fields.h"
#include "issue/template_profile.h"
#include "web/app.h"
#include "web/csrf.h"
#include "web/form.h"
#include "web/page_forms.h"
#include "web/routes.h"

namespace web {
namespace {

using nlohmann::json;

constexpr const char* CSRF_MESSAGE = "Brak lub nieprawidlowy token CSRF.";

// The request's JSON object; throws for a body that is not JSON (answered with the endpoint's 500).
json body_of(const httplib::Request& req) {
  // An empty body counts as {}, so the handlers reach their own checks: creating a template
  // without a body is answered with 400 for the missing name. A body of spaces alone is not JSON
  // and throws.
  json body = json::parse(req.body.empty() ? "{}" : req.body);
  if (!body.is_object()) throw std::runtime_error("Treść żądania musi być obiektem JSON.");
  return body;
}

// Reads a flag from whatever JSON type the client sent. Strings are trimmed and compared in lower
// case, so " Nie " is false, but a word outside the list, such as "off", is true. Null is false,
// while a list or object is true even when empty.
bool truthy(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) {
    const std::string text = fa3::lower_ascii(core::trim(value.get<std::string>()));
    return !text.empty() && text != "0" && text != "false" && text != "no" && text != "nie";
  }
  return !value.is_null();
}

// Marks a fault in the caller's input, so that it is answered with 400 instead of 500. It is
// itself a std::exception, so its catch clause has to stand before the general one.
struct BadRequest : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An integer, 1 when absent, empty or 0.
std::int64_t schema_version_of(const json& value) {
  if (value.is_null() || (value.is_string() && core::trim(value.get<std::string>()).empty())) return 1;
  // Stays empty for anything but a whole number: 2 and " 2 " both give 2, whereas 2.5, true or
  // "abc" leave it empty and are refused below.
  std::optional<long long> number;
  if (value.is_number_integer()) number = value.get<long long>();
  if (value.is_string()) number = core::parse_whole_number(core::trim(value.get<std::string>()));
  if (!number) throw BadRequest("Wersja schematu (schema_version) musi być liczbą całkowitą.");
  return *number == 0 ? 1 : *number;
}

// The route admits digits only, yet a run of them too long for the integer type still gives no id,
// so callers must handle nullopt.
std::optional<std::int64_t> path_id(const httplib::Request& req) {
  return core::parse_whole_number(req.matches[1].str());
}

// A true result means that the 403 has already been written and the caller must return at once.
// The members of `extra` are merged into that answer, which lets validate_template keep its
// `valid` field there.
bool csrf_refused(const httplib::Request& req, httplib::Response& res, json extra = json::object()) {
  if (_is_invoice_templates_csrf_valid(req)) return false;
  json answer = error_answer(CSRF_MESSAGE);
  answer.update(extra);
  send_json(res, answer, 403);
  return true;
}

void profile_errors_answer(httplib::Response& res, const std::vector<std::string>& errors) {
  send_json(res, {{"status", "error"}, {"message", "Profil szablonu zawiera błędy."}, {"errors", errors}}, 400);
}

void list_templates(const httplib::Request& req, httplib::Response& res) {
  try {
    const std::string active = fa3::lower_ascii(core::trim(form_value(req, "active_only")));
    // The list is limited to active templates unless the parameter is 0, false or no; an empty or
    // unknown value keeps the limit. "nie" does not lift it, unlike in truthy.
    const bool active_only = !(active == "0" || active == "false" || active == "no");
    send_json(res, {{"status", "success"}, {"templates", db::list_invoice_templates(active_only)}});
  } catch (const std::exception& e) {
    send_json(res, error_answer(std::string("Błąd pobierania szablonów: ") + e.what()), 500);
  }
}

void create_template(const httplib::Request& req, httplib::Response& res) {
  // The token is checked before the body is even parsed, so a refused request gets the 403
  // whatever it carries.
  if (csrf_refused(req, res)) return;
  try {
    json body = body_of(req);
    const std::string name = core::trim(fa3::text_of(body.value("name", json())));
    if (name.empty()) return send_json(res, error_answer("Nazwa szablonu jest wymagana."), 400);
    json profile = body.value("profile", json());
    if (!profile.is_object()) return send_json(res, error_answer("Profil szablonu musi być obiektem."), 400);
    if (auto errors = issue::_validate_template_profile(profile); !errors.empty()) return profile_errors_answer(res, errors);
    // The arguments are evaluated before the call, so a bad schema_version throws BadRequest
    // before anything is stored. An absent is_default arrives as null and counts as false.
    const std::int64_t id =
        db::create_invoice_template(name, profile, fa3::text_of(body.value("description", json(""))),
                                    truthy(body.value("is_default", json())), schema_version_of(body.value("schema_version", json())));
    send_json(res, {{"status", "success"}, {"template_id", id}, {"message", "Szablon został zapisany."}});
  } catch (const BadRequest& e) {
    send_json(res, error_answer(e.what()), 400);
  } catch (const std::exception& e) {
    send_json(res, error_answer(std::string("Błąd zapisu szablonu: ") + e.what()), 500);
  }
}

void get_template(const httplib::Request& req, httplib::Response& res) {
  try {
    const auto id = path_id(req);
    // An id too large to parse skips the lookup and ends in the same 404 as an unknown one.
    const auto record = id ? db::get_invoice_template(*id) : std::nullopt;
    if (!record) return send_json(res, error_answer("Szablon nie istnieje."), 404);
    send_json(res, {{"status", "success"}, {"template", *record}});
  } catch (const std::exception& e) {
    send_json(res, error_answer(std::string("Błąd pobierania szablonu: ") + e.what()), 500);
  }
}

// A field counts as given when its key is present with a value that is not null.
const json* given(const json& body, const char* key) {
  // The pointer refers into `body`, so it may be used only while `body` lives and is not changed.
  // An explicit null reads as "leave this field alone".
  const auto it = body.find(key);
  return it == body.end() || it->is_null() ? nullptr : &*it;
}

void update_template(const httplib::Request& req, httplib::Response& res) {
  if (csrf_refused(req, res)) return;
  try {
    const auto id = path_id(req);
    json body = body_of(req);
    // Collects only the fields the request gives. They are all read and checked before the store
    // is touched, so one bad value refuses the whole update, and a faulty body is answered with
    // 400 even when the template does not exist.
    db::InvoiceTemplateChanges changes;
    // Unlike the fields below, an explicit null is not skipped here: it goes to the validator like
    // any other profile value.
    if (body.contains("profile")) {
      json profile = body["profile"];
      if (auto errors = issue::_validate_template_profile(profile); !errors.empty()) return profile_errors_answer(res, errors);
      changes.profile = profile;
    }
    // An absent name leaves the stored one alone, but a name that is blank after trimming is
    // refused, so an update cannot erase it.
    if (const json* name = given(body, "name")) {
      changes.name = core::trim(fa3::text_of(*name));
      if (changes.name->empty()) return send_json(res, error_answer("Nazwa szablonu jest wymagana."), 400);
    }
    if (const json* description = given(body, "description")) changes.description = fa3::text_of(*description);
    if (const json* is_default = given(body, "is_default")) changes.is_default = truthy(*is_default);
    if (const json* is_active = given(body, "is_active")) changes.is_active = truthy(*is_active);
    if (const json* version = given(body, "schema_version")) changes.schema_version = schema_version_of(*version);
    // Saying "updated" for a template that is not there would hide that nothing was stored.
    if (!id || !db::get_invoice_template(*id)) return send_json(res, error_answer("Szablon nie istnieje."), 404);
    // The template was found just above, so a false result is reported as a request without
    // anything to change.
    if (!db::update_invoice_template(*id, changes)) return send_json(res, error_answer("Brak danych do aktualizacji."), 400);
    send_json(res, {{"status", "success"}, {"message", "Szablon został zaktualizowany."}});
  } catch (const BadRequest& e) {
    send_json(res, error_answer(e.what()), 400);
  } catch (const std::exception& e) {
    send_json(res, error_answer(std::string("Błąd aktualizacji szablonu: ") + e.what()), 500);
  }
}

// DELETE and set-default: the change, and success also for an id without a template.
void change_template(const httplib::Request& req, httplib::Response& res, bool (*change)(std::int64_t),
                     const char* done, const char* failed) {
  if (csrf_refused(req, res)) return;
  try {
    // The result of `change` is dropped and an unparsable id skips the call. Both cases still
    // report success; only an exception leads to the 500.
    if (const auto id = path_id(req)) change(*id);
    send_json(res, {{"status", "success"}, {"message", done}});
  } catch (const std::exception& e) {
    // The std::string operand is needed, because two C strings cannot be joined with +.
    send_json(res, error_answer(failed + std::string(e.what())), 500);
  }
}

void delete_template(const httplib::Request& req, httplib::Response& res) {
  change_template(req, res, db::delete_invoice_template, "Szablon został usunięty.", "Błąd usuwania szablonu: ");
}

void set_default_template(const httplib::Request& req, httplib::Response& res) {
  change_template(req, res, db::set_default_invoice_template, "Ustawiono szablon domyślny.",
                  "Błąd ustawiania szablonu domyślnego: ");
}

void validate_template(const httplib::Request& req, httplib::Response& res) {
  // Each answer of this handler carries `valid`, including the 403 here and the 500 below, so the
  // client can read that one field whatever the status.
  if (csrf_refused(req, res, {{"valid", false}})) return;
  try {
    // A missing profile becomes null and is left to the validator, whose errors go back with a
    // 400. Nothing is stored on this path; only a body that cannot be read as an object, or
    // another exception, gives the 500.
    json profile = body_of(req).value("profile", json());
    const auto errors = issue::_validate_template_profile(profile);
    if (!errors.empty()) {
      return send_json(res, {{"status", "error"}, {"valid", false}, {"errors", errors}, {"message", "Profil szablonu zawiera błędy."}}, 400);
    }
    send_json(res, {{"status", "success"}, {"valid", true}, {"profile", profile}});
  } catch (const std::exception& e) {
    send_json(res, {{"status", "error"}, {"valid", false}, {"message", std::string("Błąd walidacji szablonu: ") + e.what()}}, 500);
  }
}

// The ids a template can select, with their labels and sections, for the template editor.
void template_fields(const httplib::Request&, httplib::Response& res) {
  send_json(res, {{"status", "success"},
                  {"fields", issue::template_field_catalogue()},
                  {"required_ids", issue::PROFILE_REQUIRED_IDS()}});
}

}  // namespace

// The id must stay the first capture group of each pattern, because path_id reads matches[1]. The
// digits-only group also keeps "validate" from being taken for an id. The GET handlers do not
// check the CSRF token, whereas the POST, PUT and DELETE handlers do so first.
void register_invoice_template_routes(httplib::Server& server, const std::shared_ptr<AppContext>&) {
  server.Get("/api/invoice-templates", list_templates);
  server.Post("/api/invoice-templates", create_template);
  server.Post("/api/invoice-templates/validate", validate_template);
  server.Get(R"(/api/invoice-templates/(\d+))", get_template);
  server.Put(R"(/api/invoice-templates/(\d+))", update_template);
  server.Delete(R"(/api/invoice-templates/(\d+))", delete_template);
  server.Post(R"(/api/invoice-templates/(\d+)/set-default)", set_default_template);
  server.Get("/api/invoice-template-fields", template_fields);
}

}  // namespace web
