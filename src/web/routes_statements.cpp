// The statements: the catalogue page, one statement's page and the generated document of
// statements 1 and 2.
#include <algorithm>

#include "db/invoice_store.h"
#include "db/selection_store.h"
#include "platform/process_state.h"
#include "reports/invoice_source.h"
#include "reports/simplified_print.h"
#include "reports/statement_document.h"
#include "reports/statements.h"
#include "reports/xlsx_book.h"
#include "web/app.h"
#include "web/page_rows.h"
#include "web/routes.h"
#include "web/session.h"
#include "web/statement_rows_html.h"

namespace web {

namespace {

void zestawienia_list(const AppContext& ctx, httplib::Response& res) {
  send_page(ctx, res, "zestawienia.html", {{"title", "Zestawienia"}, {"zestawienia", reports::statement_catalogue()}});
}

int statement_number(const std::string& text) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(text);
}

// Statement 3's checkboxes show the suppliers the comparison is made for, so that "Porównaj"
// again compares the same ones.
void tick_selected_suppliers(nlohmann::json& report3) {
  const nlohmann::json& selected = report3["selected_suppliers"];
  for (nlohmann::json& supplier : report3["all_suppliers"])
    supplier["selected"] = std::find(selected.begin(), selected.end(), supplier["nip"]) != selected.end();
}

// The statement's values, computed from the tab's invoices (kept for the next statement of the
// same tab).
nlohmann::json statement_values(int nr, const httplib::Request& req) {
  reports::StatementInput input;
  if (const std::string tab = reports::statement_tab(nr); !tab.empty()) input.invoices = reports::load_tab_invoices(tab);
  if (nr == 3) input.ticked_suppliers = db::get_selected_suppliers();
  return reports::statement_view(nr, reports::QueryParams(req.params.begin(), req.params.end()), input);
}

void zestawienie_detail(const AppContext& ctx, const httplib::Request& req, httplib::Response& res) {
  const int nr = statement_number(req.matches[1]);
  if (!reports::is_statement_number(nr)) {
    current_session().flash("Nieprawidłowy numer zestawienia.", "danger");
    redirect(res, "/zestawienia");
    return;
  }
  nlohmann::json view = statement_values(nr, req);
  view["title"] = reports::statement_catalogue()[nr - 1]["name"];
  view["is_" + std::to_string(nr)] = true;
  view["name"] = view["title"];
  view["has_faktury"] = !view["faktury"].empty();
  if (nr == 3) tick_selected_suppliers(view["report3"]);
  std::string rows = statement_rows_html(nr, view["faktury"]);
  view["faktury"] = nlohmann::json::array();
  // The rows' values are let go by now: their memory goes back to the system rather than stay
  // with the threads that made them.
  platform::trim_freed_memory();
  send_page_with_rows(ctx, res, "zestawienie_detail.html", view, "faktury_html", rows);
}

void generuj_zestawienie_v1(const httplib::Request& req, httplib::Response& res) {
  const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
  const reports::StatementRequest request = reports::read_statement_request(
      body.is_discarded() ? nlohmann::json() : body,
      [](const std::string& ksef) { return db::get_invoice_from_db(ksef); });
  if (!request.document) {
    send_json(res, {{"error", request.error}}, 400);
    return;
  }
  const reports::StatementDocument& doc = *request.document;
  const std::string now = reports::local_now_text();
  res.set_header("Content-Disposition", "attachment; filename=\"" + doc.file_name + "\"");
  if (doc.excel) res.set_content(reports::statement_xlsx(doc, now), reports::XLSX_CONTENT_TYPE);
  else res.set_content(reports::statement_pdf(doc, now), "application/pdf");
}

}  // namespace

void register_statements_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx) {
  server.Get("/zestawienia", [ctx](const httplib::Request&, httplib::Response& res) { zestawienia_list(*ctx, res); });
  server.Get(R"(/zestawienia/([^/]+))", [ctx](const httplib::Request& req, httplib::Response& res) {
    zestawienie_detail(*ctx, req, res);
  });
  server.Post("/zestawienia/generuj-zestawienie-v1", generuj_zestawienie_v1);
}

}  // namespace web
