// The three toggles of the invoice lists: a ticked supplier, a ticked buyer and the payment mark.
#include <exception>
#include <functional>

#include "web/app.h"
#include "web/invoice_db.h"
#include "web/routes.h"

namespace web {
namespace {

// A text field of a JSON object body; numbers count as their text. Throws on a body that is
// not JSON.
std::string body_text(const httplib::Request& req, const char* name) {
  nlohmann::json body = nlohmann::json::parse(req.body);
  if (!body.is_object()) return "";
  auto it = body.find(name);
  if (it == body.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return "";
}

void toggle_selection(const httplib::Request& req, httplib::Response& res,
                      const std::function<bool(const std::string&)>& toggle) {
  try {
    std::string nip = body_text(req, "nip");
    if (nip.empty()) return send_json(res, {{"error", "Brak NIP"}}, 400);
    send_json(res, {{"success", true}, {"selected", toggle(nip)}});
  } catch (const std::exception& e) {
    send_json(res, {{"error", e.what()}}, 500);
  }
}

void toggle_payment(const httplib::Request& req, httplib::Response& res) {
  try {
    std::string number = body_text(req, "ksef_number");
    if (number.empty()) return send_json(res, {{"success", false}, {"error", "Brak ksef_number"}}, 400);
    send_json(res, {{"success", true}, {"status", invoice_db::toggle_payment_status(number)}});
  } catch (const std::exception& e) {
    send_json(res, {{"success", false}, {"error", e.what()}}, 500);
  }
}

}  // namespace

void register_toggle_routes(httplib::Server& server, const std::shared_ptr<AppContext>&) {
  server.Post("/toggle_supplier", [](const httplib::Request& req, httplib::Response& res) {
    toggle_selection(req, res, invoice_db::toggle_supplier);
  });
  server.Post("/toggle_odbiorca", [](const httplib::Request& req, httplib::Response& res) {
    toggle_selection(req, res, invoice_db::toggle_odbiorca);
  });
  server.Post("/toggle_payment", toggle_payment);
}

}  // namespace web
