// The contractor catalogue: the page /katalog-kontrahentow with its search, add, edit and delete,
// and the read-only look-ups the issue form uses to fill a party.
#include "core/nip.h"
#include "db/contractor_store.h"
#include "web/app.h"
#include "web/csrf.h"
#include "web/form.h"
#include "web/page_forms.h"
#include "web/routes.h"

namespace web {
namespace {

constexpr const char* PAGE = "/katalog-kontrahentow";

// Expects the contractors table to exist, so callers run db::init_contractors_table first. Each
// call stores a new token, which makes the forms of an earlier rendering stale.
void show_page(const AppContext& ctx, const httplib::Request& req, httplib::Response& res) {
  const std::string search = trim(form_value(req, "search"));
  nlohmann::json records = nlohmann::json::array();
  for (const auto& record : db::get_all_contractors(search)) records.push_back(page_record(record));
  nlohmann::json view = {{"title", "Katalog kontrahentów"},
                         {"contractors", records},
                         {"has_contractors", !records.empty()},
                         {"search", empty_as_null(search)},
                         {"csrf_token", rotate_csrf_token(current_session(), CONTRACTORS_CSRF)}};
  send_page(ctx, res, "contractors.html", view);
}

// Only gathers the texts; save_contractor checks the name and normalises the NIP afterwards.
db::ContractorFields posted_fields(const httplib::Request& req) {
  db::ContractorFields f;
  f.nip = trim(form_value(req, "nip"));
  f.name = trim(form_value(req, "name"));
  f.regon = trim(form_value(req, "regon"));
  f.krs = trim(form_value(req, "krs"));
  f.bdo = trim(form_value(req, "bdo"));
  f.gln = trim(form_value(req, "gln"));
  f.address_line1 = trim(form_value(req, "address_line1"));
  f.address_line2 = trim(form_value(req, "address_line2"));
  // PL stands in only when the form has no country field; a value that was sent is kept untrimmed,
  // even if empty.
  f.country = has_form_value(req, "country") ? form_value(req, "country") : "PL";
  f.email = trim(form_value(req, "email"));
  f.phone = trim(form_value(req, "phone"));
  f.contractor_type = trim(form_value(req, "contractor_type"));
  f.notes = trim(form_value(req, "notes"));
  return f;
}

// A NIP is kept as its ten digits (dashes and spaces dropped) with a right check digit; a
// contractor without a NIP keeps it empty. Returns the message for a NIP that is not one.
std::string normalise_nip(std::string& nip) {
  std::string digits;
  for (char c : nip) {
    if (c != '-' && c != ' ') digits += c;
  }
  // Written back before the checks, so the caller's field changes even when a message is returned:
  // "123-456-32-18" becomes "1234563218".
  nip = digits;
  // A NIP made only of dashes and spaces also ends up here and counts as none.
  if (nip.empty()) return "";
  // The length alone would let ten letters through, hence the comparison with core::nip_digits.
  if (nip.size() != 10 || core::nip_digits(nip) != nip) return "NIP musi składać się z 10 cyfr (kreski i spacje są pomijane).";
  if (!core::is_valid_nip(nip)) return "Nieprawidłowy NIP: błędna cyfra kontrolna.";
  return "";
}

// Handles both add and edit. Every outcome after the token check except an unknown action ends in
// a redirect to the page, where the flashed message is shown and a new token is issued; reloading
// then does not post the form again.
void save_contractor(const AppContext& ctx, const httplib::Request& req, httplib::Response& res) {
  db::init_contractors_table();
  // On false the answer has already been written, so nothing more may be done with the request.
  if (!accept_page_form(req, res, CONTRACTORS_CSRF, PAGE)) return;
  std::string action = trim(form_value(req, "action"));
  if (action.empty()) action = "add";
  // Saves nothing and renders the page directly as the answer, with a new token in place of the
  // one just used.
  if (action != "add" && action != "edit") return show_page(ctx, req, res);
  Session& session = current_session();
  db::ContractorFields fields = posted_fields(req);
  // A contractor without a name would fill an invoice's buyer with nothing.
  if (fields.name.empty()) {
    session.flash("Nazwa kontrahenta jest wymagana.", "danger");
    return redirect(res, PAGE);
  }
  // Changes fields.nip in place, so the store and the duplicate message below both get the bare
  // digits.
  if (std::string problem = normalise_nip(fields.nip); !problem.empty()) {
    session.flash(problem, "danger");
    return redirect(res, PAGE);
  }
  const std::string duplicate = "Kontrahent z NIP-em " + fields.nip + " już istnieje!";
  if (action == "add") {
    // False is reported as a NIP that is already taken.
    if (db::add_contractor(fields)) {
      session.flash("Kontrahent \"" + fields.name + "\" został dodany!", "success");
    } else {
      session.flash(duplicate, "danger");
    }
    return redirect(res, PAGE);
  }
  // Read only for an edit; an add ignores contractor_id.
  auto id = record_id(form_value(req, "contractor_id"));
  if (!id) {
    session.flash("Nieprawidłowy identyfikator kontrahenta.", "danger");
  } else if (!db::get_contractor(*id)) {
    // Deleted meanwhile (another tab): saying "updated" would hide that nothing was stored.
    session.flash("Nie znaleziono kontrahenta", "danger");
  } else if (db::update_contractor(*id, fields)) {
    session.flash("Kontrahent \"" + fields.name + "\" został zaktualizowany!", "success");
  } else {
    // The record was found just above, so a refused update is put down to its NIP belonging to
    // another contractor.
    session.flash(duplicate, "danger");
  }
  redirect(res, PAGE);
}

void delete_contractor(const httplib::Request& req, httplib::Response& res) {
  db::init_contractors_table();
  // The token check, the look-up and the answer are shared with the other catalogue pages; only
  // the two store functions and the wording are supplied here.
  delete_page_record(req, res, CONTRACTORS_CSRF,
                     {db::get_contractor, db::delete_contractor, "Kontrahent", "Nie znaleziono kontrahenta"});
}

void api_contractors(const httplib::Request& req, httplib::Response& res) {
  db::init_contractors_table();
  nlohmann::json list = nlohmann::json::array();
  // Records go out as the store returns them, without page_record's conversion to text.
  for (auto& record : db::get_all_contractors(trim(form_value(req, "search")))) list.push_back(std::move(record));
  send_json(res, {{"status", "success"}, {"contractors", list}});
}

void api_get_contractor(const httplib::Request& req, httplib::Response& res) {
  auto id = record_id(req.matches[1]);
  // An id that record_id refuses and one that names no record get the same 404.
  auto record = id ? db::get_contractor(*id) : std::nullopt;
  if (!record) return send_json(res, error_answer("Kontrahent nie znaleziony"), 404);
  send_json(res, {{"status", "success"}, {"contractor", *record}});
}

}  // namespace

void register_contractor_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx) {
  server.Get(PAGE, [ctx](const httplib::Request& req, httplib::Response& res) {
    // Done here because show_page does not create the table itself; save_contractor does it on its
    // own.
    db::init_contractors_table();
    show_page(*ctx, req, res);
  });
  server.Post(PAGE, [ctx](const httplib::Request& req, httplib::Response& res) { save_contractor(*ctx, req, res); });
  server.Delete(PAGE, delete_contractor);
  server.Get("/api/contractors", api_contractors);
  // The captured digits reach the handler as req.matches[1]; a path with anything else in that
  // place does not match this route.
  server.Get(R"(/api/contractors/(\d+))", api_get_contractor);
}

}  // namespace web
