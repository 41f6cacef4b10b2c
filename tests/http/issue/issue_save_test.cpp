// POST of the issue page: the token, the checks, the one-transaction save of a new or edited
// draft with its rows, the counter, the reconciled totals and the schema warnings; every bad
// input gets its message and changes nothing.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <thread>

#include "core/config_manager.h"
#include "db/drafts.h"
#include "fa3/fa3_from_draft.h"
#include "fa3/fa3_schema.h"
#include "issue_http_fixture.h"
#include "support/test_paths.h"

namespace {

using namespace issue_http;

// Starts each test with one active template, then checks results in the database as well as in the
// answers, so a save that only claims to have worked is noticed.
class IssueSave : public IssueHttpTest {
 protected:
  // Runs before each test body, because a save is refused unless its template exists and is
  // active. The extra ids add fields beyond the minimal set.
  void SetUp() override { template_id = create_template("Faktura", minimal_profile({"chkFaP1M", "chkFaTerminPlatnosci",
                                                                                   "chkFaSuma", "chkFaDoZaplaty", "chkFaP13_1",
                                                                                   "chkFaKodWaluty"})); }
  // Pads to four digits, so number(43) ends in "/0043". The part up to the last slash is the key
  // of the invoice counter and the digits are its value; the buffer has room for seven characters.
  std::string number(int n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", n);
    return "FV/" + this_year() + "/" + digits;
  }
  // A saved form's draft id; fails the test when the save did not succeed.
  std::int64_t saved(const httplib::Result& r) {
    // A refusal is recorded without stopping the test. An answer without invoice_id gives 0, so
    // later look-ups work with id 0.
    EXPECT_EQ(r->status, 200) << r->body;
    return json_of(r).value("invoice_id", std::int64_t{0});
  }
  // Counts what is stored, not what the answers say, to show that a refused post left no draft
  // behind.
  static long long draft_count() { return static_cast<long long>(db::get_all_draft_invoices().size()); }

  std::int64_t template_id = 0;
};

// Walks a token through its life: missing, handed out with the refusal, accepted once, then
// refused when it is sent again.
TEST_F(IssueSave, TheTokenIsCheckedFirstAndUsedOnce) {
  Form form = valid_form(template_id, number(1));
  // The result is dropped on purpose. A token has now been handed out, so the refusal below is
  // about the one missing from the request.
  page_token();
  auto refused = post_issue(form, "");
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(json_of(refused)["message"], "Brak lub nieprawidlowy token CSRF.");
  // The refusal brings a new token, so the script can try again without reloading the page. The
  // next post proves that it works.
  const std::string fresh = json_of(refused)["csrf_token"];
  EXPECT_EQ(fresh.size(), 43u);
  EXPECT_EQ(draft_count(), 0);

  // Sent in the form field this time; the header and the field are both accepted.
  auto accepted = post_issue(form, fresh, false);
  EXPECT_EQ(json_of(accepted)["message"], "Faktura zapisana. ID: " + std::to_string(saved(accepted)));
  // A new number, so that the second refusal cannot be put down to a duplicate invoice number.
  form["invoice_number"] = number(2);
  EXPECT_EQ(post_issue(form, fresh)->status, 403) << "a used token";
  EXPECT_EQ(draft_count(), 1);
}

// Takes one form through the whole path: cleaned input, stored rows, totals, counter, then a
// document built from the stored draft and checked against the schema.
TEST_F(IssueSave, ANewDraftWithItsRowsCounterAndAValidDocument) {
  // The spaces around the number must be trimmed, both for the stored value and for the counter
  // taken from it.
  Form form = valid_form(template_id, "  " + number(43) + "  ");
  // Each row covers one way of reading input: a decimal comma, an exemption in capitals, a zero
  // rate with a suffix and a percentage discount. The last one nets 3 x 10 less 10 %, which is
  // 27.00.
  form["items_data"] = json::array({row("Cena z przecinkiem", "2", "12,5"), row("Zwolniona", "1", "20", "ZW"),
                                    row("Dostawa WDT", "1", "30", "0 WDT"), row("Rabat", "3", "10", "23", "10")})
                           .dump();
  // Empty fields do not share one meaning: no due date stays empty, no currency becomes PLN, and
  // no total is filled in from the rows.
  form["due_date"] = "";
  form["currency"] = "";
  form["issue_place"] = "Kraków";
  form["invoice_total"] = "";
  const std::int64_t id = saved(save(form));
  const json draft = *db::get_draft_invoice_by_id(id);
  EXPECT_EQ(draft["invoice_number"], number(43));
  EXPECT_EQ(draft["due_date"], "") << "no payment term rather than the issue date";
  EXPECT_EQ(draft["currency"], "PLN");
  EXPECT_EQ(draft["issue_place"], "Kraków");
  EXPECT_EQ(draft["status"], "draft");
  const auto items = db::get_draft_items(id);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0]["unit_price_net"], 12.5);
  EXPECT_EQ(items[0]["net_amount"], 25.0);
  EXPECT_EQ(items[1]["vat_type"], "zw");
  EXPECT_EQ(items[1]["vat_rate"], 0.0);
  EXPECT_EQ(items[2]["vat_type"], "0 WDT") << "not a silent 23 %";
  EXPECT_EQ(items[2]["vat_amount"], 0.0);
  EXPECT_EQ(items[3]["discount"], 10.0);
  // 25.00 and 27.00 at 23 %, 20.00 zw, 30.00 0 WDT: VAT 11.96.
  EXPECT_EQ(draft["invoice_total"], "113.96");
  // This amount is the net sum, 25.00 + 20.00 + 30.00 + 27.00, unlike invoice_total above, which
  // includes VAT.
  EXPECT_EQ(draft["amount_pln"], "102.00");
  // Saving number 0043 moves the counter for this prefix to 43; the leading zeros do not count.
  EXPECT_EQ(core::config_manager().get_invoice_counters()["FV/" + this_year() + "/"], 43);

  const fa3::DraftDocument document = fa3::generate_fa3_from_draft_id(id);
  ASSERT_TRUE(document.document) << document.error;
  // The schema is looked up from the source tree. A failure here means the stored draft cannot be
  // turned into a valid document, even if every field above matched.
  const auto check = fa3::validate_fa3_xml(*document.document, fa3::_locate_xsd_path(testsupport::source_dir()));
  EXPECT_TRUE(check.valid) << check.error;
  EXPECT_TRUE(has(*document.document, "<tns:P_12>0 WDT</tns:P_12>"));
  // Has to equal the draft's invoice_total, so the list of drafts and the document state the same
  // sum.
  EXPECT_TRUE(has(*document.document, "<tns:P_15>113.96</tns:P_15>"));
}

// The rows come to 100.00 net and 123.00 gross. A posted total far from that is corrected with a
// warning; one a few grosze off is corrected without a word.
TEST_F(IssueSave, PostedTotalsAreReconciledWithTheRows) {
  Form form = valid_form(template_id, number(1));
  form["invoice_total"] = "100.00";
  // Differs from the net 100.00 by 0.04 and is written with a comma. The expected list holds one
  // warning only, so this difference passes quietly.
  form["amount_pln"] = "100,04";
  auto r = save(form);
  const std::int64_t id = saved(r);
  EXPECT_EQ(json_of(r)["warnings"],
            json({"Kwota \"invoice_total\" (100.00) nie zgadzała się z sumą pozycji (123.00) — poprawiono na 123.00."}));
  EXPECT_EQ((*db::get_draft_invoice_by_id(id))["invoice_total"], "123.00");

  form["invoice_number"] = number(2);
  // Also 0.04 away, now on the gross total. No warning comes back, yet the stored value is the
  // rows' 123.00, not the posted one.
  form["invoice_total"] = "123.04";
  auto close = save(form);
  EXPECT_FALSE(json_of(close).contains("warnings")) << close->body;
  EXPECT_EQ((*db::get_draft_invoice_by_id(saved(close)))["invoice_total"], "123.00");
}

TEST_F(IssueSave, TheDraftKeepsTheTotalsItsDocumentStates) {
  // 1.5 x 1234.57 = 1851.855 net: rounded per row 1851.86, VAT 425.93; 0.99 at 8 %, VAT 0.08;
  // 99.99 zw. The rows' unrounded grosses sum to 2378.84085, a grosz below the document's 2378.85.
  Form form = valid_form(template_id, number(1));
  // VAT is rounded per row here: 425.93 + 0.08 gives 426.01, and net 1851.86 + 0.99 + 99.99 gives
  // 1952.84. Their sum is the 2378.85 expected of both the document and the draft; adding
  // unrounded rows would show 2378.84.
  form["items_data"] = json::array({row("A", "1,5", "1234,57"), row("B", "3", "0,33", "8"), row("C", "1", "99,99", "zw")})
                           .dump();
  const std::int64_t id = saved(save(form));
  const fa3::DraftDocument document = fa3::generate_fa3_from_draft_id(id);
  ASSERT_TRUE(document.document) << document.error;
  EXPECT_TRUE(has(*document.document, "<tns:P_15>2378.85</tns:P_15>"));
  const json draft = *db::get_draft_invoice_by_id(id);
  EXPECT_DOUBLE_EQ(draft["total_net_amount"].get<double>(), 1952.84);
  EXPECT_DOUBLE_EQ(draft["total_vat_amount"].get<double>(), 426.01);
  EXPECT_DOUBLE_EQ(draft["total_gross_amount"].get<double>(), 2378.85);
  // The list shows the amount in Polish form, with a non-breaking space between the thousands and
  // a comma before the grosze.
  EXPECT_TRUE(has(client.get("/faktury-robocze")->body, "2\u00a0378,85"));
}

// A document that cannot be produced does not undo the save: the answer is still 200 with an id,
// and the problem travels in warnings.
TEST_F(IssueSave, ADocumentTheSchemaRefusesIsSavedWithAWarning) {
  Form form = valid_form(template_id, number(1));
  form["issue_date"] = "2025-01-02";  // before FA(3) existed
  auto r = save(form);
  const std::int64_t id = saved(r);
  ASSERT_TRUE(json_of(r).contains("warnings"));
  // Only the fixed start is compared, as the rest of the text is the generator's own reason.
  EXPECT_TRUE(json_of(r)["warnings"][0].get<std::string>().starts_with("Nie udało się wygenerować XML do walidacji: "))
      << r->body;
  EXPECT_TRUE(db::get_draft_invoice_by_id(id));
}

// The same form is posted twice, first as a new draft and then with its id as an edit. Whatever
// the second post leaves empty must not keep its earlier value.
TEST_F(IssueSave, AnEditReplacesFieldsAndRowsAndAClearedFieldStaysCleared) {
  Form form = valid_form(template_id, number(7));
  form["issue_place"] = "Kraków";
  form["due_date"] = today();
  const std::int64_t id = saved(save(form));
  // Puts the counter at a known value. The edit below moves the invoice to number 9, so a counter
  // that followed edits would read 9 at the end.
  core::config_manager().set_invoice_counter("FV/" + this_year() + "/", 7);

  form["edit_draft_id"] = std::to_string(id);
  form["invoice_number"] = number(9);
  form["issue_place"] = "";
  form["due_date"] = "";
  form["items_data"] = json::array({row("Nowa pozycja", "2", "50"), row("Druga", "1", "1")}).dump();
  auto r = save(form);
  EXPECT_EQ(json_of(r)["message"], "Faktura zaktualizowana. ID: " + std::to_string(id));
  const json draft = *db::get_draft_invoice_by_id(id);
  // The two cleared fields are stored differently: the place becomes null, while the due date
  // becomes an empty text.
  EXPECT_TRUE(draft["issue_place"].is_null()) << "cleared: " << draft["issue_place"];
  EXPECT_EQ(draft["due_date"], "");
  EXPECT_EQ(draft["invoice_number"], number(9));
  const auto items = db::get_draft_items(id);
  // One old row and two new ones must leave two. Three would mean that the edit added rows without
  // removing the earlier one.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["description"], "Nowa pozycja");
  EXPECT_EQ(draft_count(), 1);
  EXPECT_EQ(core::config_manager().get_invoice_counters()["FV/" + this_year() + "/"], 7) << "an edit leaves the counter";
}

// Sets up three drafts: the one being edited, one whose number is taken, and one that is being
// sent. Each case then spoils an otherwise good edit of the first in a single way.
TEST_F(IssueSave, BadInputGetsItsMessageAndChangesNothing) {
  const std::int64_t id = saved(save(valid_form(template_id, number(1))));
  const std::int64_t other = saved(save(valid_form(template_id, number(2))));
  // Taken before any case runs and compared as a whole at the end, so a change to any field or row
  // counts, not just to those a case touches.
  const json before = *db::get_draft_invoice_by_id(id);
  const auto items_before = db::get_draft_items(id);
  const std::int64_t locked = saved(save(valid_form(template_id, number(3))));
  db::update_draft_ksef_state(locked, {{"ksef_send_status", "processing"}});

  // The change is applied to a form that would otherwise be accepted. Null errors mean that only
  // the status and message are compared.
  struct Case {
    std::string name;
    std::function<void(Form&)> change;
    int status;
    std::string message;
    json errors;
  };
  // The statuses separate the kinds of refusal: 400 for input that cannot be used, 404 for a draft
  // that does not exist, 409 for one whose sending state forbids an edit.
  const std::vector<Case> cases = {
      {"bad discount", [](Form& f) { f["items_data"] = json::array({row("A", "1", "10", "23", "abc")}).dump(); }, 400,
       "Walidacja nie powiodla sie.", {"Pozycja 1: rabat musi byc liczba od 0 do 100 (%)."}},
      {"unknown VAT", [](Form& f) { f["items_data"] = json::array({row("A", "1", "10", "17%")}).dump(); }, 400,
       "Walidacja nie powiodla sie.",
       {"Pozycja 1: nieznana stawka VAT \"17%\" (dozwolone: 23, 22, 8, 7, 5, 4, 3, 0, 0 KR, 0 WDT, 0 EX, zw, np I, np II, "
        "oo)."}},
      {"rows not JSON", [](Form& f) { f["items_data"] = "[{"; }, 400, "Nieprawidlowe items_data.", nullptr},
      {"charges not JSON", [](Form& f) { f["charges_data"] = "{"; }, 400, "Nieprawidlowe charges_data.", nullptr},
      {"duplicate number", [&](Form& f) { f["invoice_number"] = number(2); }, 400, "Walidacja nie powiodla sie.",
       {"Faktura o numerze \"" + number(2) + "\" juz istnieje. Zmien numer faktury (albo edytuj istniejacy szkic)."}},
      {"missing template", [](Form& f) { f["template_id"] = "999"; }, 400,
       "Wybrany szablon nie istnieje lub jest nieaktywny. Odswiez strone i wybierz szablon.", nullptr},
      {"id of another kind", [](Form& f) { f["edit_draft_id"] = "1x"; }, 400,
       "Nieprawidlowy identyfikator edytowanego szkicu.", nullptr},
      {"missing draft", [](Form& f) { f["edit_draft_id"] = "999"; }, 404, "Edytowany szkic nie istnieje.", nullptr},
      {"draft being sent", [&](Form& f) { f["edit_draft_id"] = std::to_string(locked); }, 409,
       "Nie mozna edytowac faktury wyslanej/przyjetej w KSeF.", nullptr},
  };
  for (const auto& c : cases) {
    Form form = valid_form(template_id, number(1));
    // The form keeps the draft's own number 1, which an edit may do, so only the duplicate case,
    // with number 2, meets the duplicate check.
    form["edit_draft_id"] = std::to_string(id);
    // A marker: if a refused edit were stored in part, the comparison with the earlier draft would
    // show this name.
    form["buyer_name"] = "Zmieniony nabywca";
    // Applied last, so a case can override anything set before it, the draft id included.
    c.change(form);
    auto r = save(form);
    EXPECT_EQ(r->status, c.status) << c.name << ": " << r->body;
    EXPECT_EQ(json_of(r)["message"], c.message) << c.name;
    if (!c.errors.is_null()) EXPECT_EQ(json_of(r)["errors"], c.errors) << c.name;
    EXPECT_FALSE(json_of(r)["csrf_token"].get<std::string>().empty()) << "the next attempt's token: " << c.name;
  }
  EXPECT_EQ(*db::get_draft_invoice_by_id(id), before);
  EXPECT_EQ(db::get_draft_items(id), items_before);
  EXPECT_EQ((*db::get_draft_invoice_by_id(locked))["ksef_send_status"], "processing");
  EXPECT_EQ(draft_count(), 3);
  (void)other;
}

// Both edits replace the rows of the same draft. Either may finish last, but the result has to be
// one complete set: 65 rows, or some other mixture, would mean that the two saves had interleaved.
TEST_F(IssueSave, TwoSavesOfOneDraftAtOnceLeaveOneSetOfRows) {
  const std::int64_t id = saved(save(valid_form(template_id, number(1))));
  // A client of its own, so that each post has its own cookies and token and neither uses up the
  // other's.
  auto second_client = server.client();
  const std::string token_b = testsupport::find_attribute_after(second_client.get("/wystaw-fakture")->body,
                                                                "name=\"issue_invoice_csrf_token\"", "value");
  // Both tokens are fetched before the threads start, which leaves only the posts to run side by
  // side.
  const std::string token_a = page_token();
  // Builds a new form on each call and only reads the captured ids, so both threads can use it at
  // once.
  auto edit = [&](int rows_count) {
    Form form = valid_form(template_id, number(1));
    form["edit_draft_id"] = std::to_string(id);
    json rows = json::array();
    for (int i = 0; i < rows_count; ++i) rows.push_back(row("Wiersz " + std::to_string(i), "1", "1"));
    form["items_data"] = rows.dump();
    return form;
  };
  int status_a = 0, status_b = 0;
  std::thread first([&] { status_a = post_issue(edit(40), token_a)->status; });
  // Builds its multipart body by hand because post_issue sends through the fixture's own client,
  // which the other thread is using.
  std::thread second([&] {
    httplib::MultipartFormDataItems items;
    for (const auto& [name, value] : edit(25)) items.push_back({name, value, "", ""});
    status_b = second_client.post_multipart("/wystaw-fakture", items, {{"X-CSRF-Token", token_b}})->status;
  });
  // Both threads are joined before the statuses are read; until then they may still be writing
  // them.
  first.join();
  second.join();
  EXPECT_EQ(status_a, 200);
  EXPECT_EQ(status_b, 200);
  const size_t count = db::get_draft_items(id).size();
  EXPECT_TRUE(count == 40 || count == 25) << count;
}

// Covers both sides of the size limit: a large form that must be saved whole, and a body refused
// on its announced length alone.
TEST_F(IssueSave, AThousandRowInvoiceSavesAndAnOversizedBodyIsRefused) {
  json rows = json::array();
  for (int i = 0; i < 1000; ++i) rows.push_back(row("Pozycja numer " + std::to_string(i + 1), "1", "1,23"));
  Form form = valid_form(template_id, number(1));
  form["items_data"] = rows.dump();
  // Carried in the field because this post does not go through post_issue, which would add the
  // header.
  form["issue_invoice_csrf_token"] = page_token();
  httplib::Params params(form.begin(), form.end());
  auto r = client.post_form("/wystaw-fakture", params);  // url-encoded, far over 8 KB
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(db::get_draft_items(json_of(r)["invoice_id"]).size(), 1000u);

  // A body announced over the bound is answered before it is sent, and the connection closed.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(server.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Written by hand on a plain socket, since an HTTP client would send the full body. The header
  // announces 20,000,000 bytes but three follow, so a server that waited for the rest would not
  // answer.
  const std::string request = "POST /wystaw-fakture HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                              "\r\nCookie: " + client.cookie() +
                              "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 20000000\r\n\r\na=1";
  ASSERT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  std::string answer;
  char buffer[4096];
  // Reads until the server closes the connection. The loop ending is therefore part of what is
  // tested, next to the Connection header below.
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer;
  EXPECT_TRUE(has(answer, "jest zbyt du")) << answer;
  EXPECT_TRUE(has(answer, "Connection: close"));
  // Only the thousand-row invoice is stored; the refused request added nothing.
  EXPECT_EQ(draft_count(), 1);
}

}  // namespace
