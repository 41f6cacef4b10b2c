// The three answers that serve one stored invoice by its KSeF number: the details as JSON
// (shown by the dashboard's modal), the PDF visualisation and the XML file itself.
#include "web/routes_invoice_details.h"

#include <optional>
#include <string>

#include "db/db_error.h"
#include "db/invoice_store.h"
#include "db/meta_store.h"
#include "invoice/selected_fields.h"
#include "pdf/invoice_pdf.h"
#include "sync/sync_settings.h"
#include "web/app.h"
#include "web/routes.h"

namespace web {

namespace {

const char* const NO_XML = "Brak danych XML w bazie";
const char* const NO_INVOICE = "Nie znaleziono faktury.";
const char* const TEXT_TYPE = "text/html; charset=utf-8";
const char* const OVERSIZED_XML =
    "Dokument XML tej faktury jest większy niż limit programu, więc nie jest wyświetlany; można go pobrać jako plik XML.";

// The KSeF number of the address, already percent-decoded by the server (so it is never
// decoded twice); it only ever reaches the store as a bound parameter.
std::string path_number(const httplib::Request& req) { return req.matches[1]; }

// The stored XML; a row without XML counts as none.
std::optional<std::string> stored_xml(const std::string& ksef_number) {
  std::optional<std::string> xml = db::get_invoice_from_db(ksef_number);
  if (xml && xml->empty()) return std::nullopt;
  return xml;
}

// The stores' errors carry their Polish message; anything else gets a Polish lead.
std::string failure_message(const std::exception& e) {
  if (dynamic_cast<const db::DbError*>(&e)) return e.what();
  return std::string("Błąd odczytu faktury: ") + e.what();
}

void send_text(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text, TEXT_TYPE);
}

void send_failure_text(httplib::Response& res, const std::exception& e) {
  send_text(res, 500, invoice::html_escape(failure_message(e)));
}

// A document stored by an older version beyond today's bound is never parsed.
bool is_oversized(const std::string& xml) { return xml.size() > invoice_sync::MAX_INVOICE_XML_BYTES; }

void szczegoly_faktury(const httplib::Request& req, httplib::Response& res) {
  try {
    const std::string ksef_number = path_number(req);
    std::optional<std::string> xml = stored_xml(ksef_number);
    if (!xml) return send_json(res, {{"error", NO_XML}}, 404);
    if (is_oversized(*xml)) return send_json(res, {{"error", OVERSIZED_XML}}, 422);
    DetailsAnswer answer = invoice_details_answer(ksef_number, *xml, db::get_faktura_meta_dict(ksef_number));
    send_json(res, answer.body, answer.status);
  } catch (const std::exception& e) {
    send_json(res, {{"error", failure_message(e)}}, 500);
  }
}

void pdf_faktury(const httplib::Request& req, httplib::Response& res) {
  try {
    const std::string ksef_number = path_number(req);
    std::optional<std::string> xml = stored_xml(ksef_number);
    if (!xml) return send_text(res, 404, NO_XML);
    if (is_oversized(*xml)) return send_text(res, 422, OVERSIZED_XML);
    const bool technical =
        asks_for_technical_annex(req.get_param_value("technical"), req.get_param_value("view"));
    pdf::PdfResponse pdf = pdf::xml_to_pdf_response(*xml, ksef_number, technical);
    res.status = pdf.status;
    for (const auto& [name, value] : pdf.headers) res.set_header(name.c_str(), value);
    res.set_content(std::move(pdf.body), pdf.content_type.c_str());
  } catch (const std::exception& e) {
    send_failure_text(res, e);
  }
}

void pobierz_xml(const httplib::Request& req, httplib::Response& res) {
  try {
    const std::string ksef_number = path_number(req);
    std::optional<std::string> xml = stored_xml(ksef_number);
    if (!xml) return send_text(res, 404, NO_INVOICE);
    res.set_header("Content-Disposition", "attachment; filename=\"" + xml_download_file_name(ksef_number) + "\"");
    res.set_content(std::move(*xml), "application/xml; charset=utf-8");
  } catch (const std::exception& e) {
    send_failure_text(res, e);
  }
}

}  // namespace

void register_invoice_details_routes(httplib::Server& server, const std::shared_ptr<AppContext>&) {
  server.Get(R"(/szczegoly_faktury/([^/]+))", szczegoly_faktury);
  server.Get(R"(/pdf_faktury/([^/]+))", pdf_faktury);
  server.Get(R"(/pobierz_xml/([^/]+))", pobierz_xml);
}

}  // namespace web
