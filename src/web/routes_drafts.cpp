// The draft list page /faktury-robocze and the draft endpoints under /api/draft-invoice/<id>:
// the draft with its items, deleting it, its FA(3) XML as a preview and as a file, and its PDF.
// A draft sent to KSeF shows the document stored as sent.
#include "db/drafts.h"
#include "db/invoice_templates.h"
#include "pdf/invoice_pdf.h"
#include "web/app.h"
#include "web/csrf.h"
#include "web/draft_documents.h"
#include "web/drafts_page_view.h"
#include "web/page_forms.h"
#include "web/routes.h"
#include "web/routes_drafts.h"

namespace web {
namespace {

using nlohmann::json;

// Serves the draft list page and the endpoints that read, delete, preview, download and print one
// draft. Routes with an id pass through with_draft_id, which turns the matched digits into a
// number before a handler runs. The XML preview, the XML file and the PDF all take their document
// from draft_document, and differ in how they report a failure: JSON, a flash message with a
// redirect, or plain text. Deletion checks the CSRF token first, then the draft's KSeF state.
constexpr const char* PAGE = "/faktury-robocze";
constexpr const char* XML_FAILED = "Błąd generowania XML: ";

void faktury_robocze(const AppContext& ctx, httplib::Response& res) {
  const auto drafts = db::get_all_draft_invoices();
  const auto sent = db::get_sent_draft_invoices();
  // The page is given the drafts token, which the delete endpoint checks before it looks at the
  // draft.
  send_page(ctx, res, "faktury_robocze.html",
            drafts_page_view(drafts, sent, db::get_template_ids_of_drafts(), _ensure_drafts_csrf_token()));
}

void api_get_draft_invoice(std::int64_t id, httplib::Response& res) {
  const auto draft = db::get_draft_invoice_by_id(id);
  if (!draft) return send_json(res, error_answer("Faktura nie znaleziona"), 404);
  send_json(res, {{"status", "success"}, {"invoice", *draft}, {"items", db::get_draft_items(id)}});
}

void api_delete_draft_invoice(std::int64_t id, const httplib::Request& req, httplib::Response& res) {
  if (!_is_drafts_csrf_valid(req)) return send_json(res, error_answer(CSRF_REFUSED), 403);
  // Reads the state from the database on each call, because it is asked both before and after the
  // delete attempt and the answer may change in between. A missing draft or a status that is not
  // text counts as not locked, and the result of the delete then decides.
  const auto locked = [id] {
    const auto state = db::get_draft_ksef_state(id);
    const json status = state ? state->value("ksef_send_status", json()) : json();
    return status.is_string() && db::is_draft_ksef_locked(status.get<std::string>());
  };
  if (locked()) return send_json(res, error_answer(DELETE_REFUSED), 409);
  if (!db::delete_draft_invoice(id)) {
    // The store refuses a draft whose send began meanwhile, as it refuses a database failure.
    if (locked()) return send_json(res, error_answer(DELETE_REFUSED), 409);
    return send_json(res, error_answer("Błąd podczas usuwania faktury"), 500);
  }
  send_json(res, {{"status", "success"}, {"message", "Faktura została usunięta"}});
}

void api_generate_draft_xml(std::int64_t id, httplib::Response& res) {
  try {
    const DraftXml doc = draft_document(id);
    // A document that cannot be made is answered with 400 and its reason; an exception on the way
    // becomes 500.
    if (!doc.xml) return send_json(res, error_answer(doc.error), 400);
    send_json(res, {{"status", "success"}, {"xml", *doc.xml}});
  } catch (const std::exception& e) {
    send_json(res, error_answer(XML_FAILED + std::string(e.what())), 500);
  }
}

void api_download_draft_xml(std::int64_t id, httplib::Response& res) {
  // Declared outside the try so that a missing document and an exception leave by the same exit: a
  // message on the list page instead of a JSON answer.
  std::string problem;
  try {
    const DraftXml doc = draft_document(id);
    if (doc.xml) {
      res.set_header("Content-Disposition", attachment_disposition(draft_file_name("FA3_", doc.invoice_number, id)));
      return res.set_content(*doc.xml, "application/xml; charset=utf-8");
    }
    problem = doc.error;
  } catch (const std::exception& e) {
    problem = XML_FAILED + std::string(e.what());
  }
  current_session().flash(problem, "danger");
  redirect(res, PAGE);
}

void api_draft_invoice_pdf(std::int64_t id, httplib::Response& res) {
  try {
    const DraftXml doc = draft_document(id);
    if (!doc.xml) {
      res.status = 400;
      return res.set_content(doc.error, "text/plain; charset=utf-8");
    }
    pdf::PdfResponse pdf = pdf::xml_to_pdf_response(*doc.xml, doc.ksef_number);
    // The renderer's status is passed on, so its own failures reach the browser with their body
    // and headers.
    res.status = pdf.status;
    // Before KSeF gave it a number the file is named by the invoice number, not left "…_.pdf".
    const bool by_invoice_number = doc.ksef_number.empty();
    for (const auto& [name, value] : pdf.headers) {
      // set_header adds a header and does not replace one of the same name, so the renderer's
      // value has to be skipped here or the answer would carry two.
      if (by_invoice_number && name == "Content-Disposition") continue;
      res.set_header(name.c_str(), value);
    }
    // With any other status no file name is set at all, since the renderer's was skipped above.
    if (by_invoice_number && pdf.status == 200) {
      res.set_header("Content-Disposition",
                     "inline; filename=\"" + draft_file_name("wizualizacja_faktury_", doc.invoice_number, id, ".pdf") + "\"");
    }
    // The body is moved out of pdf, so this has to stay the last use of it.
    res.set_content(std::move(pdf.body), pdf.content_type.c_str());
  } catch (const std::exception& e) {
    res.status = 500;
    res.set_content("Błąd generowania PDF: " + std::string(e.what()), "text/plain; charset=utf-8");
  }
}

}  // namespace

// The id is taken from the first capture group, so a route that uses this must keep (\d+) as its
// first group. The handler runs before this returns, which is why the callers' lambdas may capture
// req and res by reference.
void with_draft_id(const httplib::Request& req, httplib::Response& res, const std::function<void(std::int64_t)>& handle) {
  const auto id = record_id(req.matches[1]);
  // Digits beyond a 64-bit id name no draft.
  if (!id) return send_json(res, error_answer("Faktura robocza nie istnieje."), 404);
  handle(*id);
}

void register_draft_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx) {
  server.Get(PAGE, [ctx](const httplib::Request&, httplib::Response& res) { faktury_robocze(*ctx, res); });
  // The pattern has to match the whole path, so this route does not swallow the longer ones ending
  // in /xml, /download-xml or /pdf.
  server.Get(DRAFT_ROUTE, [](const httplib::Request& req, httplib::Response& res) {
    with_draft_id(req, res, [&](std::int64_t id) { api_get_draft_invoice(id, res); });
  });
  server.Delete(DRAFT_ROUTE, [](const httplib::Request& req, httplib::Response& res) {
    with_draft_id(req, res, [&](std::int64_t id) { api_delete_draft_invoice(id, req, res); });
  });
  server.Get(std::string(DRAFT_ROUTE) + "/xml", [](const httplib::Request& req, httplib::Response& res) {
    with_draft_id(req, res, [&](std::int64_t id) { api_generate_draft_xml(id, res); });
  });
  server.Get(std::string(DRAFT_ROUTE) + "/download-xml", [](const httplib::Request& req, httplib::Response& res) {
    with_draft_id(req, res, [&](std::int64_t id) { api_download_draft_xml(id, res); });
  });
  server.Get(std::string(DRAFT_ROUTE) + "/pdf", [](const httplib::Request& req, httplib::Response& res) {
    with_draft_id(req, res, [&](std::int64_t id) { api_draft_invoice_pdf(id, res); });
  });
  register_draft_send_routes(server, ctx);
}

}  // namespace web
