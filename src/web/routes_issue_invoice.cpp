// The issue-invoice page /wystaw-fakture: the form of a chosen template, filled from an edited
// draft or the seller's defaults (GET), and its save as a draft (POST): the token, the checks of
// every field and row, the one-transaction save, the totals reconciled with the rows and the
// schema check of the document the draft makes, reported as warnings.
#include <exception>
#include <functional>

#include "core/clock.h"
#include "core/text.h"
#include "db/drafts.h"
#include "db/invoice_templates.h"
#include "fa3/fa3_from_draft.h"
#include "fa3/fa3_schema.h"
#include "fa3/fa3_text.h"
#include "issue/form_checks.h"
#include "issue/form_model.h"
#include "issue/issue_draft.h"
#include "web/app.h"
#include "web/csrf.h"
#include "web/form.h"
#include "web/form_body.h"
#include "web/issue_page_view.h"
#include "web/page_forms.h"
#include "web/routes.h"
#include "web/seller_defaults.h"

namespace web {
namespace {

using nlohmann::json;

constexpr const char* PAGE = "/wystaw-fakture";
constexpr const char* DRAFT_LIST = "/faktury-robocze";
constexpr const char* ISSUE_INVOICE_CSRF = "issue_invoice_csrf";
constexpr const char* NO_TEMPLATES = "Brak aktywnych szablonow faktur";

std::optional<std::int64_t> integer_of(const std::string& text) { return core::parse_whole_number(core::trim(text)); }

struct ChosenTemplate {
  json record;
  issue::FormModel model;
  std::vector<json> active;
};

using JsonAnswer = std::function<void(json, int)>;

// The template named, else the default, else the first active one; on the page, one that is not
// active (or gone) gives the first active one. A save (json_answer given) answers with it.
std::optional<ChosenTemplate> choose_template(const AppContext& ctx, std::optional<std::int64_t> wanted,
                                              httplib::Response& res, const JsonAnswer& json_answer = nullptr) {
  const bool json_answers = static_cast<bool>(json_answer);
  ChosenTemplate chosen;
  chosen.active = db::list_invoice_templates(true);
  if (chosen.active.empty()) {
    if (json_answers) {
      json_answer(error_answer(NO_TEMPLATES), 400);
    } else {
      send_page(ctx, res, "brak_szablonow.html", {{"title", "Wystaw fakturę"}, {"message", NO_TEMPLATES}});
      res.status = 400;
    }
    return std::nullopt;
  }
  std::int64_t id = chosen.active.front()["id"].get<std::int64_t>();
  bool found = false;
  if (wanted) {
    for (const auto& t : chosen.active)
      if (t["id"].get<std::int64_t>() == *wanted) {
        id = *wanted;
        found = true;
      }
  }
  // A saved form is checked against the template it was filled with, never another one.
  if (wanted && !found && json_answers) {
    json_answer(error_answer("Wybrany szablon nie istnieje lub jest nieaktywny. Odswiez strone i wybierz szablon."), 400);
    return std::nullopt;
  }
  auto record = db::get_invoice_template(id);
  if (!record && json_answers) {
    json_answer(error_answer("Wybrany szablon nie istnieje."), 404);
    return std::nullopt;
  }
  if (!record) {
    res.status = 404;
    res.set_content("Wybrany szablon nie istnieje.", "text/plain; charset=utf-8");
    return std::nullopt;
  }
  chosen.record = *record;
  chosen.model = issue::_wystaw_sections_model(record->value("profile", json::object()));
  return chosen;
}

void show_page(const AppContext& ctx, const httplib::Request& req, httplib::Response& res) {
  Session& session = current_session();
  const std::string token = ensure_csrf_token(session, ISSUE_INVOICE_CSRF);
  std::optional<std::int64_t> wanted = integer_of(form_value(req, "template_id"));
  const std::optional<std::int64_t> edit_id = integer_of(form_value(req, "edit_draft_id"));
  json prefill = json::object();
  json prefill_items = json::array();
  if (edit_id) {
    const auto draft = db::get_draft_invoice_by_id(*edit_id);
    if (!draft || db::is_draft_ksef_locked(fa3::text_of(draft->value("ksef_send_status", json()))))
      return redirect(res, DRAFT_LIST);
    prefill = issue::_build_draft_prefill(*draft);
    prefill_items = issue::_build_draft_prefill_items(db::get_draft_items(*edit_id));
    // A draft reopens with the template it was saved with, unless another one is asked for.
    if (!wanted) wanted = db::get_template_id_for_draft(*edit_id);
  }
  const auto chosen = choose_template(ctx, wanted, res);
  if (!chosen) return;
  IssuePageValues values;
  values.templates = chosen->active;
  values.chosen = chosen->record;
  values.model = &chosen->model;
  values.seller_defaults = get_seller_defaults_record();
  values.today = core::local_time_text("%Y-%m-%d");
  values.csrf_token = token;
  values.edit_draft_id = edit_id;
  values.prefill = prefill;
  values.prefill_items = prefill_items;
  send_page(ctx, res, "wystaw_fakture.html", issue_page_view(values));
}

// Token check of the POST: the header, then issue_invoice_csrf_token, then csrf_token, the first
// that is not empty. A refused request gets a fresh token to try again with.
bool accept_token(const httplib::Request& req, const issue::PostedForm& form, httplib::Response& res) {
  Session& session = current_session();
  std::string given = trim(req.get_header_value("X-CSRF-Token"));
  for (const char* field : {"issue_invoice_csrf_token", "csrf_token"}) {
    if (!given.empty()) break;
    const auto it = form.find(field);
    if (it != form.end()) given = trim(it->second);
  }
  if (tokens_match(session.get(ISSUE_INVOICE_CSRF), given)) return true;
  json answer = error_answer("Brak lub nieprawidlowy token CSRF.");
  answer["csrf_token"] = rotate_csrf_token(session, ISSUE_INVOICE_CSRF);
  send_json(res, answer, 403);
  return false;
}

// The schema check of the document the saved draft makes; its problems are warnings.
void add_schema_warnings(const AppContext& ctx, std::int64_t draft_id, std::vector<std::string>& warnings) {
  try {
    const fa3::DraftDocument document = fa3::generate_fa3_from_draft_id(draft_id);
    if (!document.document) {
      warnings.push_back("Nie udało się wygenerować XML do walidacji: " + document.error);
      return;
    }
    const fa3::SchemaCheckResult check =
        fa3::validate_fa3_xml(*document.document, fa3::_locate_xsd_path(ctx.options.program_root));
    if (!check.valid) warnings.push_back("Uwaga: ta faktura NIE przejdzie walidacji KSeF (schemat FA(3)): " + check.error);
  } catch (const std::exception& e) {
    warnings.push_back(std::string("Walidacja XSD nie powiodła się technicznie: ") + e.what());
  }
}

void save_form(const AppContext& ctx, const httplib::Request& req, httplib::Response& res,
               const httplib::ContentReader& content_reader) {
  // The program's bound on request bodies (a 1,000-row invoice posts well under a megabyte); a
  // body past it is refused before it is read, and the refusal ends the connection.
  const FormBody body = read_form_body(req, content_reader, MAX_REQUEST_BODY_BYTES);
  if (body.too_large) {
    return send_json(res, error_answer("Formularz faktury jest za duży (ponad " +
                                     std::to_string(MAX_REQUEST_BODY_BYTES / (1024 * 1024)) +
                                     " MB). Podziel fakturę na mniejsze."), 413);
  }
  if (body.unreadable) return send_json(res, error_answer("Nie udało się odczytać przesłanego formularza."), 400);
  issue::PostedForm form = body.fields;
  if (!accept_token(req, form, res)) return;
  const std::string next_token = rotate_csrf_token(current_session(), ISSUE_INVOICE_CSRF);
  const JsonAnswer answer = [&](json content, int status) {
    content["csrf_token"] = next_token;
    send_json(res, content, status);
  };

  const auto chosen = choose_template(ctx, integer_of(form["template_id"]), res, answer);
  if (!chosen) return;
  const std::string edit_text = trim(form["edit_draft_id"]);
  std::optional<std::int64_t> edit_id;
  if (!edit_text.empty()) {
    edit_id = core::parse_whole_number(edit_text);
    if (!edit_id || edit_text.find_first_not_of("0123456789") != std::string::npos)
      return answer(error_answer("Nieprawidlowy identyfikator edytowanego szkicu."), 400);
  }

  const issue::IssueFormCheck checked = issue::check_issue_form(form, chosen->model, core::local_time_text("%Y-%m-%d"));
  if (!checked.early_error.empty()) return answer(error_answer(checked.early_error), 400);
  if (!checked.passed()) {
    json failed = error_answer("Walidacja nie powiodla sie.");
    failed["errors"] = checked.messages;
    failed["error_targets"] = checked.targets;
    return answer(failed, 400);
  }

  db::DraftSave save = issue::draft_save_of(checked, chosen->model, edit_id, chosen->record["id"].get<std::int64_t>());
  std::vector<std::string> warnings = issue::reconcile_totals(checked, save.items).warnings;
  db::SavedDraft saved;
  try {
    saved = db::save_draft_with_items(save);
  } catch (const db::DraftNotFoundError& e) {
    return answer(error_answer(e.what()), 404);
  } catch (const db::DraftLockedError& e) {
    return answer(error_answer(e.what()), 409);
  } catch (const db::DuplicateInvoiceNumberError& e) {
    json failed = error_answer("Walidacja nie powiodla sie.");
    failed["errors"] = {e.what()};
    failed["error_targets"] = {"invoice_number"};
    return answer(failed, 400);
  } catch (const std::exception& e) {
    return answer(error_answer(std::string("Blad zapisu: ") + e.what()), 400);
  }
  add_schema_warnings(ctx, saved.id, warnings);

  json done = {{"status", "success"},
               {"invoice_id", saved.id},
               {"message", std::string(saved.created ? "Faktura zapisana. ID: " : "Faktura zaktualizowana. ID: ") +
                               std::to_string(saved.id)}};
  if (!warnings.empty()) done["warnings"] = warnings;
  answer(done, 200);
}

}  // namespace

void register_issue_invoice_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx) {
  server.Get(PAGE, [ctx](const httplib::Request& req, httplib::Response& res) { show_page(*ctx, req, res); });
  server.Post(PAGE, [ctx](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    save_form(*ctx, req, res, reader);
  });
  // The older address keeps the method and the body.
  auto moved = [](const httplib::Request&, httplib::Response& res) { res.set_redirect(PAGE, 307); };
  server.Get("/wystaw-fa3", moved);
  server.Post("/wystaw-fa3", moved);
  server.Get("/api/seller-info", [](const httplib::Request&, httplib::Response& res) {
    send_json(res, seller_info(get_seller_defaults_record()));
  });
}

}  // namespace web
