// Invoice numbering for the settings page and the issue form: the proposal of the next number of
// an invoice type, the choice of the number format and the next number set by hand.
#include <exception>

#include "core/config_manager.h"
#include "core/invoice_number_formats.h"
#include "core/text.h"
#include "db/numbering.h"
#include "web/app.h"
#include "web/routes.h"

namespace web {
namespace {

using nlohmann::json;

// The JSON object of the body; a body that is not one counts as {}.
json body_object(const httplib::Request& req) {
  json body = json::parse(req.body, nullptr, false);
  return body.is_object() ? body : json::object();
}

// The value as the user typed it: text as it is, a whole JSON number as its digits; nothing for
// anything else (a fraction, true, a list).
std::string typed_text(const json& body, const char* name) {
  const auto it = body.find(name);
  if (it == body.end()) return "";
  if (it->is_string()) return core::trim(it->get<std::string>());
  if (it->is_number_integer()) return it->dump();
  return "";
}

json error_json(const std::string& message) { return {{"status", "error"}, {"message", message}}; }

void next_invoice_number(const httplib::Request& req, httplib::Response& res) {
  std::string type = core::trim(req.get_param_value("type"));
  if (type != "FA" && type != "Kor" && type != "Zal" && type != "Roz") type = "FA";
  try {
    send_json(res, {{"status", "success"}, {"invoice_number", db::generate_invoice_number(std::nullopt, type)}});
  } catch (const std::exception& e) {
    send_json(res, error_json(e.what()), 500);
  }
}

void save_invoice_number_format(const httplib::Request& req, httplib::Response& res) {
  const std::string format = typed_text(body_object(req), "format");
  if (!core::is_invoice_number_format(format)) return send_json(res, error_json("Nieprawidlowy format."), 400);
  try {
    core::config_manager().save_invoice_number_format(format);
    send_json(res, {{"status", "success"}, {"message", "Format zapisany."}});
  } catch (const std::exception& e) {
    send_json(res, error_json(e.what()), 500);
  }
}

void set_next_invoice_number(const httplib::Request& req, httplib::Response& res) {
  // Out of range ("99999999999999999999") is refused like any text that is no whole number.
  const auto next = core::parse_whole_number(typed_text(body_object(req), "next_number"));
  if (!next) return send_json(res, error_json("Podaj liczbę całkowitą (np. 43)."), 400);
  if (*next < 1) return send_json(res, error_json("Numer musi być >= 1."), 400);
  try {
    const std::string prefix = db::invoice_number_prefix(std::nullopt, "FA");
    core::config_manager().set_invoice_counter(prefix, *next - 1);
    const std::string preview = db::format_invoice_number(prefix, *next);
    send_json(res, {{"status", "success"}, {"message", "Następny numer ustawiony na " + preview + "."}, {"preview", preview}});
  } catch (const std::exception& e) {
    send_json(res, error_json(e.what()), 500);
  }
}

}  // namespace

void register_invoice_numbering_routes(httplib::Server& server, const std::shared_ptr<AppContext>&) {
  server.Get("/api/next-invoice-number", next_invoice_number);
  server.Post("/api/save-invoice-number-format", save_invoice_number_format);
  server.Post("/api/set-next-invoice-number", set_next_invoice_number);
}

}  // namespace web
