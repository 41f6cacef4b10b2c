// The draft list page and the draft endpoints: badges and buttons of every send state, the
// list of invoices KSeF accepted, the draft JSON, deleting, and the XML and PDF of a draft.
#include "db/drafts.h"
#include "drafts_fixture.h"
#include "web/draft_documents.h"

namespace drafts_test {
namespace {

// The text of the table row of a draft (from its <tr> to the next </tr>).
std::string row_of(const std::string& html, const std::string& table, std::int64_t id) {
  // Anchors the search at the table, because the page holds two tables and the same kind of row
  // occurs in both.
  const size_t at = html.find("id=\"" + table + "\"");
  const size_t end = html.find("</table>", at);
  // If the table is missing, at is npos and a search from there finds nothing, so these lookups
  // may run before the check below.
  const size_t row = html.find("<tr data-draft-id=\"" + std::to_string(id) + "\"", at);
  // A row beyond the closing tag belongs to a later table and counts as not found. Callers rely on
  // the empty string to say that a draft is not in this table.
  if (at == std::string::npos || row == std::string::npos || row > end) return "";
  // The second argument is a length, hence the subtraction; the closing tag itself is left out.
  return html.substr(row, html.find("</tr>", row) - row);
}

// Exercises the page and the endpoints over HTTP. Tests create drafts with make_draft, put them
// into a send state directly through db::update_draft_ksef_state, and then read the page or call
// an endpoint, so no invoice has to be sent to reach a state.
class DraftList : public DraftsTest {};

// Both tables are empty here, and each must say so with its own text.
TEST_F(DraftList, WithoutDraftsTheTableSaysSoAndLinksToTheIssuePage) {
  const std::string html = page();
  EXPECT_NE(html.find("<title>Faktury robocze – TAVIR-KSEF</title>"), std::string::npos);
  EXPECT_NE(html.find("Brak faktur roboczych."), std::string::npos);
  EXPECT_NE(html.find("<a href=\"/wystaw-fakture\">Wystaw pierwszą fakturę</a>"), std::string::npos);
  EXPECT_NE(html.find("Brak faktur przyjętych przez KSeF."), std::string::npos);
  // A local program: its pages take Bootstrap and Font Awesome from its own files.
  EXPECT_NE(html.find("/static/vendor/bootstrap/css/bootstrap.min.css"), std::string::npos);
  EXPECT_NE(html.find("/static/vendor/fontawesome/css/all.min.css"), std::string::npos);
  // The whole page is searched, so any absolute https address, in a link or a script, fails the
  // test.
  EXPECT_EQ(html.find("https://"), std::string::npos);
}

// Every case gets its own draft on one page, so a badge has to be looked for in its own row and
// not in the whole page.
TEST_F(DraftList, EachSendStateHasItsBadgeAndButtons) {
  struct Case {
    std::string number;
    json state;
    std::string badge;
    bool edit_locked;
  };
  // The visible part before the y letters is 16 characters, quotes and tags included; 16 + 65 =
  // 81, one more than the limit of 80.
  const std::string long_error = "Błąd <b>\"x\"</b> " + std::string(65, 'y');  // 81 characters
  // The badge texts include the end of the class attribute, which ties colour and label together.
  // "ACCEPTED" shows that case does not matter, and " queued " that an unknown state is shown as
  // stored, spaces included, and leaves editing open.
  const std::vector<Case> cases = {
      {"FV/1", json::object(), "text-bg-secondary ksef-badge\"  >Nie wysłano", false},
      {"FV/2", {{"ksef_send_status", "sending"}}, "text-bg-warning ksef-badge\"  >W toku", true},
      {"FV/3", {{"ksef_send_status", "processing"}}, "text-bg-warning ksef-badge\"  >W toku", true},
      {"FV/4", {{"ksef_send_status", "ACCEPTED"}}, "text-bg-success ksef-badge\"  >Przyjęta", true},
      {"FV/5", {{"ksef_send_status", "rejected"}, {"ksef_last_description", "Błąd weryfikacji semantyki"}},
       ">Odrzucona", false},
      {"FV/6", {{"ksef_send_status", "error"}, {"ksef_last_description", long_error}}, ">Błąd", false},
      {"FV/7", {{"ksef_send_status", " queued "}}, "text-bg-info ksef-badge\"  > queued ", false},
      {"FV/8", {{"ksef_send_status", "error"}}, ">Błąd", false},
  };
  // The ids run parallel to the cases, so ids[5] below is the draft of FV/6.
  std::vector<std::int64_t> ids;
  for (const auto& c : cases) {
    ids.push_back(make_draft(c.number));
    // The first case writes nothing and thus shows how a freshly made draft looks.
    if (!c.state.empty()) db::update_draft_ksef_state(ids.back(), c.state);
  }
  const std::string html = page();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].number);
    const std::string row = row_of(html, "drafts-table", ids[i]);
    // An assertion that stops the test, since searches in an empty row would only bury the real
    // cause under further failures.
    ASSERT_FALSE(row.empty());
    EXPECT_NE(row.find(cases[i].badge), std::string::npos) << row;
    EXPECT_NE(row.find("<span class=\"fw-bold\">" + cases[i].number + "</span>"), std::string::npos);
    EXPECT_NE(row.find("369,00\u00a0zł"), std::string::npos);  // 3 x 100 net + 23 %
    // Editing is locked while an invoice is on its way to KSeF or accepted there. After a
    // rejection or an error it must stay open, so that the invoice can be corrected.
    const bool disabled = row.find("disabled title=\"Nie mozna edytowac faktury wyslanej/przyjetej w KSeF\"") != std::string::npos;
    EXPECT_EQ(disabled, cases[i].edit_locked);
    if (!cases[i].edit_locked) {
      EXPECT_NE(row.find("href=\"/wystaw-fakture?edit_draft_id=" + std::to_string(ids[i]) + "\""), std::string::npos);
    }
    // Send, refresh and delete stay; the send endpoint decides.
    EXPECT_NE(row.find("Wyślij KSeF"), std::string::npos);
    EXPECT_NE(row.find("class=\"btn btn-outline-danger draft-delete\" data-id="), std::string::npos);
    // None of these drafts has a stored UPO, so the button is shown but cannot be used.
    EXPECT_NE(row.find("title=\"Pobierz UPO\" disabled"), std::string::npos);
  }
  const std::string error_row = row_of(html, "drafts-table", ids[5]);
  // The first 80 characters, then "...", escaped after the cut.
  EXPECT_NE(error_row.find(">Błąd &lt;b&gt;&quot;x&quot;&lt;/b&gt; " + std::string(64, 'y') + "...</div>"), std::string::npos)
      << error_row;
  // The tooltip keeps the full description with all 65 letters, while the visible text stops after
  // 16 + 64 characters. Cutting after escaping could split an entity such as &quot; in the middle.
  EXPECT_NE(error_row.find("title=\"Błąd &lt;b&gt;&quot;x&quot;&lt;/b&gt; " + std::string(65, 'y') + "\""), std::string::npos);
  EXPECT_NE(error_row.find("cursor: help"), std::string::npos);
  // FV/8 failed without a description, so the tooltip needs a text of its own.
  EXPECT_NE(row_of(html, "drafts-table", ids[7]).find("title=\"Nieznany błąd\""), std::string::npos);
  EXPECT_NE(row_of(html, "drafts-table", ids[4]).find(">Błąd weryfikacji semantyki</div>"), std::string::npos);
}

TEST_F(DraftList, DescriptionsOfEightyCharactersAreShownWhole) {
  // The first letter takes two bytes in UTF-8: 80 characters but 81 bytes. A limit counted in
  // bytes would shorten this text; together with the 81 characters above it marks the exact
  // border.
  const std::string eighty = "Ż" + std::string(79, 'z');
  const auto id = make_draft("FV/80", {{"buyer_name", "<Nabywca & Syn>"}});
  db::update_draft_ksef_state(id, {{"ksef_send_status", "error"}, {"ksef_last_description", eighty}});
  const std::string row = row_of(page(), "drafts-table", id);
  EXPECT_NE(row.find(">" + eighty + "</div>"), std::string::npos) << row;
  // The buyer's name is typed by the user and must be escaped in the row.
  EXPECT_NE(row.find("&lt;Nabywca &amp; Syn&gt;"), std::string::npos);
}

TEST_F(DraftList, AcceptedInvoicesAreKeptUnderSentToKsefWithTheirReceipt) {
  const auto accepted = make_draft("FV/9/2026");
  // This draft has all that a finished send leaves behind: the number, the status, the time and
  // the UPO.
  db::update_draft_ksef_state(accepted, {{"ksef_send_status", "accepted"}, {"ksef_number", "5265877635-20260115-0123456789AB-CD"},
                                         {"status", "sent"}, {"ksef_sent_at", "2026-01-15T10:15:30.123456+00:00"},
                                         {"ksef_upo_xml", "<UPO/>"}});
  // The second one has only the accepted state, to show that this alone does not move a draft to
  // the sent table.
  const auto without_number = make_draft("FV/10/2026");
  db::update_draft_ksef_state(without_number, {{"ksef_send_status", "accepted"}});
  const std::string html = page();
  // An empty result means that the draft has left the first table; it must not be listed twice.
  EXPECT_EQ(row_of(html, "drafts-table", accepted), "");
  const std::string sent = row_of(html, "sent-table", accepted);
  EXPECT_NE(sent.find("5265877635-20260115-0123456789AB-CD"), std::string::npos);
  // Only the date and the space after it are checked, so the hour shown is left open.
  EXPECT_NE(sent.find("2026-01-15 "), std::string::npos);
  EXPECT_NE(sent.find(">Przyjęta</span>"), std::string::npos);
  EXPECT_NE(sent.find("Pobierz UPO</button>"), std::string::npos);
  // With a UPO stored, no button of the row may be disabled, the download of the UPO included.
  EXPECT_EQ(sent.find("disabled"), std::string::npos);
  EXPECT_NE(sent.find("/api/draft-invoice/" + std::to_string(accepted) + "/download-xml"), std::string::npos);
  EXPECT_NE(sent.find("/api/draft-invoice/" + std::to_string(accepted) + "/pdf"), std::string::npos);
  // The count covers the sent table alone: two drafts are accepted, but only one has a number.
  EXPECT_NE(html.find("id=\"sent-count\">1</span>"), std::string::npos);
  // Accepted without a number: still a draft, green, without a number line, not editable.
  const std::string row = row_of(html, "drafts-table", without_number);
  EXPECT_NE(row.find(">Przyjęta</span>"), std::string::npos);
  EXPECT_EQ(row.find("badge-ksef-number"), std::string::npos);
  EXPECT_NE(row.find("disabled title=\"Nie mozna edytowac"), std::string::npos);
}

TEST_F(DraftList, DraftJsonCarriesItsItemsWithTheEffectiveUnitPrice) {
  db::DraftSave save;
  save.fields = {{"nip_seller", SELLER_NIP}, {"seller_name", "S"}, {"seller_address_line1", "A"}, {"invoice_type", "FA"},
                 {"issue_date", "2026-01-15"}, {"due_date", ""}, {"currency", "PLN"}, {"buyer_nip", ""},
                 {"buyer_name", "B"}, {"invoice_number", "FV/J/1"}, {"issue_place", "Gdańsk"}};
  // The first price, 3.3333 and so on without end, tests the rounding to four places. The second
  // has quantity 0, where a price worked out by dividing by the quantity would fail; the expected
  // answer is 12.34567 rounded to 12.3457.
  save.items = {{{"description", "Trzy za dziesięć"}, {"quantity", 3}, {"unit_price_net", 10.0 / 3}},
                {{"description", "Bez ilości"}, {"quantity", 0}, {"unit_price_net", 12.34567}}};
  const auto id = db::save_draft_with_items(save).id;
  auto r = client.get("/api/draft-invoice/" + std::to_string(id));
  ASSERT_EQ(r->status, 200);
  const json answer = body(r);
  EXPECT_EQ(answer["status"], "success");
  EXPECT_EQ(answer["invoice"]["issue_place"], "Gdańsk");
  // The size is asserted first because the lines below index into the array.
  ASSERT_EQ(answer["items"].size(), 2u);
  EXPECT_DOUBLE_EQ(answer["items"][0]["unit_price_net_effective"].get<double>(), 3.3333);
  EXPECT_DOUBLE_EQ(answer["items"][1]["unit_price_net_effective"].get<double>(), 12.3457);

  auto missing = client.get("/api/draft-invoice/999");
  EXPECT_EQ(missing->status, 404);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(body(missing), (json{{"status", "error"}, {"message", "Faktura nie znaleziona"}}));
  // Ids that are not whole positive numbers get the 404 of an unknown draft. The last one exceeds
  // 64 bits and must not wrap round to some other draft or end in a server error.
  for (const char* path : {"/api/draft-invoice/abc", "/api/draft-invoice/-1", "/api/draft-invoice/1.5/xml",
                           "/api/draft-invoice/99999999999999999999999"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(client.get(path)->status, 404);
  }
}

TEST_F(DraftList, DeleteNeedsTheTokenAndRefusesDraftsInKsef) {
  const auto draft = make_draft("FV/D/1");
  const std::string path = "/api/draft-invoice/" + std::to_string(draft);
  // A missing and a wrong token are refused alike, and the draft must still exist after both.
  for (const auto& headers : {httplib::Headers{}, httplib::Headers{{"X-CSRF-Token", "wrong"}}}) {
    auto refused = client.send("DELETE", path, "", "", headers);
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(body(refused), (json{{"status", "error"}, {"message", "Brak lub nieprawidlowy token CSRF."}}));
  }
  EXPECT_TRUE(db::get_draft_invoice_by_id(draft));

  // In each of these states KSeF may already hold the invoice, and deleting the draft would lose
  // the local record of it.
  for (const char* status : {"sending", "processing", "accepted"}) {
    SCOPED_TRACE(status);
    const auto held = make_draft(std::string("FV/D/") + status);
    db::update_draft_ksef_state(held, {{"ksef_send_status", status}});
    // The token is valid here, so the refusal can only come from the send state.
    auto refused = client.send("DELETE", "/api/draft-invoice/" + std::to_string(held), "", "", {{"X-CSRF-Token", csrf()}});
    EXPECT_EQ(refused->status, 409);
    EXPECT_EQ(body(refused)["message"],
              "Nie można usunąć faktury, która jest wysyłana do KSeF, przetwarzana w KSeF lub przez KSeF przyjęta.");
    // The answer alone is not enough; the database must show that the refused draft is still
    // there.
    EXPECT_TRUE(db::get_draft_invoice_by_id(held));
  }

  auto deleted = client.send("DELETE", path, "", "", {{"X-CSRF-Token", csrf()}});
  EXPECT_EQ(deleted->status, 200);
  EXPECT_EQ(body(deleted), (json{{"status", "success"}, {"message", "Faktura została usunięta"}}));
  EXPECT_FALSE(db::get_draft_invoice_by_id(draft));
  // The items are stored apart from the draft, so their removal is checked separately.
  EXPECT_TRUE(db::get_invoice_items_by_invoice(draft).empty());
  // The form field serves where the header is absent; a draft deleted meanwhile is a success.
  auto again = client.send("DELETE", path + "?csrf_token=" + csrf(), "", "");
  EXPECT_EQ(again->status, 200);
}

TEST_F(DraftList, XmlPreviewDownloadAndPdfOfADraft) {
  const auto id = make_draft("FV 1/2025");
  const std::string base = "/api/draft-invoice/" + std::to_string(id);
  auto preview = client.get(base + "/xml");
  ASSERT_EQ(preview->status, 200);
  const std::string xml = body(preview)["xml"];
  // The invoice number reaches the document unchanged, space and slash included; only file names
  // replace them.
  EXPECT_NE(xml.find("<tns:P_2>FV 1/2025</tns:P_2>"), std::string::npos);

  auto download = client.get(base + "/download-xml");
  ASSERT_EQ(download->status, 200);
  EXPECT_EQ(download->get_header_value("Content-Type"), "application/xml; charset=utf-8");
  // The space and the slash each become an underscore in the file name.
  EXPECT_EQ(download->get_header_value("Content-Disposition"), "attachment; filename=\"FA3_FV_1_2025.xml\"");
  // Preview and download must give the same text, byte for byte, so that what the user checks is
  // what the user saves.
  EXPECT_EQ(download->body, xml);

  auto pdf = client.get(base + "/pdf");
  ASSERT_EQ(pdf->status, 200);
  EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
  // Response headers can repeat under one name, and get_header_value reads a single one. The count
  // makes sure that no second, conflicting name is sent along.
  EXPECT_EQ(pdf->get_header_value_count("Content-Disposition"), 1u);
  EXPECT_EQ(pdf->get_header_value("Content-Disposition"), "inline; filename=\"wizualizacja_faktury_FV_1_2025.pdf\"")
      << "named by its invoice number before KSeF numbers it";
  // Searching backwards from position 0 can only match at the very start, so this tests the prefix
  // of the file.
  EXPECT_EQ(pdf->body.rfind("%PDF", 0), 0u);
}

TEST_F(DraftList, ADraftWithoutItemsHasNoDocument) {
  // The third argument leaves out the items that make_draft otherwise adds.
  const auto id = make_draft("FV/E/1", json::object(), false);
  const std::string base = "/api/draft-invoice/" + std::to_string(id);
  // The same refusal takes three forms: JSON for the preview, plain text for the PDF, and a
  // redirect with a flash message for the download.
  auto preview = client.get(base + "/xml");
  EXPECT_EQ(preview->status, 400);
  EXPECT_EQ(body(preview), (json{{"status", "error"}, {"message", "Faktura nie zawiera żadnych pozycji"}}));
  auto pdf = client.get(base + "/pdf");
  EXPECT_EQ(pdf->status, 400);
  EXPECT_EQ(pdf->body, "Faktura nie zawiera żadnych pozycji");
  auto download = client.get(base + "/download-xml");
  EXPECT_EQ(download->status, 302);
  EXPECT_EQ(download->get_header_value("Location"), "/faktury-robocze");
  // The flash is shown by the list the browser goes back to.
  EXPECT_NE(page().find("Faktura nie zawiera żadnych pozycji"), std::string::npos);

  auto gone = client.get("/api/draft-invoice/4242/xml");
  // An unknown draft answers 400 on this path, unlike the 404 of the plain JSON endpoint.
  EXPECT_EQ(gone->status, 400);
  EXPECT_EQ(body(gone)["message"], "Nie znaleziono faktury roboczej o ID: 4242");
}

TEST(DraftFileName, KeepsLettersDigitsDashUnderscoreAndDot) {
  // The name goes into a response header, so quotes and line breaks must not survive: in the third
  // case three characters become three underscores. A number of spaces only is treated as missing,
  // and the draft id 7 takes its place.
  const std::pair<std::string, std::string> cases[] = {
      {"FV 1/2025", "FA3_FV_1_2025.xml"},
      {"FV\\2025.01-a_b", "FA3_FV_2025.01-a_b.xml"},
      {"FV\"\r\nSet-Cookie: x=1", "FA3_FV___Set-Cookie__x_1.xml"},
      {"Łódź/1", "FA3___d__1.xml"},  // one "_" per character, not per byte
      {"  ", "FA3_draft_7.xml"},
  };
  for (const auto& [number, name] : cases) EXPECT_EQ(web::draft_file_name("FA3_", number, 7), name) << number;
}

}  // namespace
}  // namespace drafts_test
