// Another user of the computer (or a page sending requests without the owner's cookie) can
// neither read nor act: every route answers with the short page, static files stay open, and
// no session is kept for them.
#include <gtest/gtest.h>

#include "db/invoice_store.h"
#include "test_server.h"

namespace {

using testsupport::TestServer;

// One request as it is sent: the path may carry a query string, and parameters are already filled
// in, such as X-1 for an invoice number.
struct Route {
  std::string method, path;
};

// Every route of the program, with a value for each path parameter, and paths of none.
const Route ROUTES[] = {
    {"GET", "/"},
    {"GET", "/?tab=2"},
    {"GET", "/api/ksef-login-status"},
    {"GET", "/api/ksef-rate-limit-status"},
    {"GET", "/login"},
    {"GET", "/ksef-settings"},
    {"GET", "/pobierz_faktury"},
    {"GET", "/synchronizuj_faktury_status/job-1"},
    {"GET", "/szczegoly_faktury/X-1"},
    {"GET", "/pdf_faktury/X-1"},
    {"GET", "/pobierz_xml/X-1"},
    {"GET", "/filtr-faktur"},
    {"GET", "/filtr-faktur/wydruk-uproszczony"},
    {"GET", "/filtr-faktur/wydruk-uproszczony/excel"},
    {"GET", "/filtr-faktur/wydruk-uproszczony/pdf"},
    {"GET", "/filtr-faktur-sprzedazowe"},
    {"GET", "/zestawienia"},
    {"GET", "/zestawienia/2025-01"},
    {"GET", "/katalog-kontrahentow"},
    {"GET", "/katalog-towarow"},
    {"GET", "/ustawienia-sprzedawcy"},
    {"GET", "/api/contractors"},
    {"GET", "/api/contractors/1"},
    {"GET", "/api/products"},
    {"GET", "/api/company-by-nip?nip=5260001246"},
    {"GET", "/faktury-robocze"},
    {"GET", "/api/draft-invoice/1"},
    {"GET", "/api/draft-invoice/1/xml"},
    {"GET", "/api/draft-invoice/1/download-xml"},
    {"GET", "/api/draft-invoice/1/pdf"},
    {"GET", "/api/draft-invoice/1/ksef-status"},
    {"GET", "/api/draft-invoice/1/ksef-upo"},
    {"GET", "/no-such-page"},
    {"POST", "/login"},
    {"POST", "/logout"},
    {"POST", "/ksef-settings"},
    {"POST", "/pobierz_faktury"},
    {"POST", "/synchronizuj_faktury"},
    {"POST", "/pobierz_brakujace_xml"},
    {"POST", "/dokoncz_xml?tab=1"},
    {"POST", "/toggle_payment"},
    {"POST", "/toggle_supplier"},
    {"POST", "/toggle_odbiorca"},
    {"POST", "/wyczysc_baze"},
    {"POST", "/zestawienia/generuj-zestawienie-v1"},
    {"POST", "/shutdown"},
    {"POST", "/katalog-kontrahentow"},
    {"POST", "/katalog-towarow"},
    {"POST", "/ustawienia-sprzedawcy"},
    {"POST", "/api/draft-invoice/1/send-ksef"},
    {"POST", "/api/draft-invoice/1/ksef-refresh-status"},
    {"DELETE", "/api/draft-invoice/1"},
    {"DELETE", "/katalog-kontrahentow"},
    {"DELETE", "/katalog-towarow"},
};

TEST(OwnerGate, StrangerGetsTheShortPageForEveryRouteButStaticFiles) {
  TestServer server;
  // The invoice has to exist: without it a page that leaked would have no X-1 to show, and a
  // toggle that got through would have nothing to change.
  db::save_invoice_to_db("X-1", "<Faktura/>", "2");
  auto stranger = server.stranger();
  // One stranger sends all the requests in turn, so a cookie handed out by any route would also
  // show up in the later answers.
  for (const Route& route : ROUTES) {
    // The body names the stored invoice in the field the owner's toggle uses below, so the refusal
    // cannot be put down to malformed input.
    auto r = stranger.send(route.method, route.path, R"({"ksef_number":"X-1","nip":"5260001246"})",
                           "application/json");
    ASSERT_TRUE(r) << route.path;
    // The unknown path is expected to give 403 too, not 404, so a stranger cannot find out which
    // paths exist.
    EXPECT_EQ(r->status, 403) << route.method << " " << route.path;
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8") << route.path;
    EXPECT_NE(r->body.find("Otwórz program z jego skrótu"), std::string::npos) << route.path;
    // Several paths contain X-1 themselves, so this also fails if the short page repeats the
    // requested address.
    EXPECT_EQ(r->body.find("X-1"), std::string::npos) << route.path;
    EXPECT_FALSE(r->has_header("Set-Cookie")) << route.path;
  }
  // The list also includes /wyczysc_baze; looking the invoice up with at() needs its entry to be
  // there still, not only to be unpaid.
  EXPECT_EQ(db::get_invoices_batch({"X-1"}).payment_status.at("X-1"), 0) << "the stranger's toggle changed nothing";

  auto css = stranger.get("/static/custom_tab_borders.css");
  ASSERT_TRUE(css);
  EXPECT_EQ(css->status, 200);
  EXPECT_FALSE(css->has_header("Set-Cookie"));
  // Has to be counted before server.client() below, because signing the owner in adds a session.
  EXPECT_EQ(server.context().sessions->size(), 0u) << "no session is kept for requests without the launch secret";

  // The owner, on the same server, is served.
  auto owner = server.client();
  // Only a refusal is ruled out, since the stored XML is a bare <Faktura/> and the details page is
  // not what is tested here.
  EXPECT_NE(owner.get("/szczegoly_faktury/X-1")->status, 403);
  EXPECT_EQ(owner.post_json("/toggle_payment", R"({"ksef_number":"X-1"})")->status, 200);
  // The same toggle moves the status from 0 to 1 when the owner sends it, which gives the 0
  // checked above its meaning.
  EXPECT_EQ(db::get_invoices_batch({"X-1"}).payment_status.at("X-1"), 1);
}

}  // namespace
