// Sending a draft to KSeF against the fake KSeF: the checks before anything is sent, the job
// and its record, what the draft keeps of an accepted invoice, rejections, KSeF's duplicate
// verdict, its rate limit while the status is polled, and the UPO download.
#include <algorithm>

#include "db/drafts.h"
#include "drafts_fixture.h"
#include "send/send_services.h"

namespace drafts_test {
namespace {

using fake_ksef::Endpoint;
using fake_ksef::FakeResponse;

// Runs the cases on the shared fixture, whose fake KSeF and held clock are new for each test, so
// counts of received invoices and requests start from nothing.
class DraftSend : public DraftsTest {
 protected:
  // Counts every invoice the fake took in, whatever its verdict: after one rejection and one
  // acceptance it is 2. A refused send must leave it as it was.
  size_t sent_to_ksef() const { return fake.received_invoices().size(); }
};

// Each refusal is checked with the later conditions unmet too, so the status code shows which
// check ran first. The table then covers refusals that depend on the draft's stored state or its
// content.
TEST_F(DraftSend, RefusalsComeBeforeAnythingIsSent) {
  const auto draft = make_draft("FV/R/1");
  const std::string path = "/api/draft-invoice/" + std::to_string(draft) + "/send-ksef";
  // The token comes before the login, the login before the draft is even looked up.
  auto no_token = client.post_json(path, "");
  EXPECT_EQ(no_token->status, 403);
  EXPECT_EQ(body(no_token), (json{{"status", "error"}, {"message", "Brak lub nieprawidlowy token CSRF."}}));
  // Draft 999 does not exist, so a 401 here instead of a 404 proves that the login is checked
  // before the lookup.
  auto no_login = client.post_json("/api/draft-invoice/999/send-ksef", "", {{"X-CSRF-Token", csrf()}});
  EXPECT_EQ(no_login->status, 401);
  EXPECT_EQ(body(no_login)["message"], "Najpierw zaloguj się do KSeF.");

  log_in();
  auto missing = send_draft(999);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(body(missing)["message"], "Faktura robocza nie istnieje.");

  struct Case {
    std::string name;
    json state;
    json fields;
    bool items;
    int status;
    std::string message;
  };
  // The state "Accepted" has a capital letter and must still count as accepted. The other seller's
  // NIP is stored with dashes, and the message shows it as bare digits, 1234563218 against the
  // session's 5265877635. An empty message marks a case whose exact text is not fixed here.
  const std::vector<Case> cases = {
      {"accepted", {{"ksef_send_status", "Accepted"}}, json::object(), true, 409, "Ta faktura została już przyjęta w KSeF."},
      {"held by KSeF", {{"ksef_send_status", "processing"}, {"ksef_session_reference", "20260115-SO-1"}}, json::object(),
       true, 409, "Faktura jest przetwarzana w KSeF. Odśwież status."},
      {"sent, killed before KSeF answered", {{"ksef_send_status", "sending"}, {"ksef_session_reference", "20260115-SO-2"}},
       json::object(), true, 409, "Faktura jest przetwarzana w KSeF. Odśwież status."},
      {"another seller", json::object(), {{"nip_seller", "123-456-32-18"}}, true, 400,
       "NIP sprzedawcy na fakturze (1234563218) nie jest NIP-em sesji KSeF (5265877635). Zaloguj się do KSeF jako "
       "sprzedawca albo popraw NIP sprzedawcy."},
      {"no items", json::object(), json::object(), false, 400, "Faktura nie zawiera żadnych pozycji"},
      {"outside the schema", json::object(), {{"buyer_name", std::string(600, 'N')}}, true, 400, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = make_draft("FV/R/C" + std::to_string(++n), c.fields, c.items);
    // The state is written straight to the store, so no job exists for these drafts and the
    // refusal has to come from the stored record alone.
    if (!c.state.empty()) db::update_draft_ksef_state(id, c.state);
    // Taken after the prepared state is written, so the comparison below covers only what the
    // refused send itself might change.
    const json before = state(id);
    auto r = send_draft(id);
    EXPECT_EQ(r->status, c.status);
    // The schema's own wording is left open: the message only has to contain "Błąd".
    if (c.message.empty()) {
      EXPECT_NE(body(r)["message"].get<std::string>().find("Błąd"), std::string::npos) << r->body;
    } else {
      EXPECT_EQ(body(r)["message"], c.message);
    }
    EXPECT_EQ(state(id), before) << "a refused send changes nothing";
  }
  // Checked once for the whole test: none of the refusals above, with or without a login, got as
  // far as opening a KSeF session.
  EXPECT_TRUE(fake.requests_to(Endpoint::SessionOpen).empty());
}

// Follows one invoice from the start of its job to the stored result, then through each endpoint
// that hands the result out, and ends with the refusals to send or delete it again.
TEST_F(DraftSend, AnAcceptedInvoiceIsKeptWithItsNumberReceiptAndTheDocumentSent) {
  const auto id = make_draft("FV 1/2025");
  log_in();
  auto started = send_draft(id);
  ASSERT_EQ(started->status, 200) << started->body;
  EXPECT_EQ(body(started)["status"], "success");
  EXPECT_EQ(body(started)["message"], "Wysyłka do KSeF została uruchomiona.");
  const std::string job_id = body(started)["job_id"];
  EXPECT_EQ(job_id.size(), 36u);

  // The send answers before the job has done its work, so the fake and the stored state are read
  // only after the job has finished. Read earlier, they could still be empty.
  const json job = wait_for_job(id);
  ASSERT_EQ(fake.received_invoices().size(), 1u);
  const auto received = fake.received_invoices().front();
  const json ksef = state(id);
  EXPECT_EQ(ksef["ksef_send_status"], "accepted");
  EXPECT_EQ(ksef["status"], "sent");
  EXPECT_EQ(ksef["ksef_last_code"], 200);
  EXPECT_EQ(ksef["ksef_session_reference"], received.session_reference_number);
  EXPECT_EQ(ksef["ksef_invoice_reference"], received.invoice_reference_number);
  const std::string number = ksef["ksef_number"];
  // With start position 0, rfind matches only at the beginning, so the KSeF number has to start
  // with the seller's NIP.
  EXPECT_EQ(number.rfind("5265877635-", 0), 0u);
  EXPECT_NE(ksef["ksef_upo_xml"].get<std::string>().find(number), std::string::npos);
  EXPECT_FALSE(ksef["ksef_upo_hash"].get<std::string>().empty());
  // The receipt and the acceptance are stamped with one and the same time, so the two fields must
  // be equal to the last digit.
  EXPECT_EQ(ksef["ksef_upo_fetched_at"], ksef["ksef_sent_at"]);
  // Only the length is compared with a sample, which fixes the format, microseconds and offset
  // included, without depending on the current time.
  EXPECT_EQ(ksef["ksef_sent_at"].get<std::string>().size(), std::string("2026-01-01T00:00:00.000000+00:00").size());

  // The job's record has to agree with the draft's state read above: the same number, status, code
  // and session reference.
  EXPECT_EQ(job["job_id"], job_id);
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["success"], true);
  EXPECT_EQ(job["message"], "Sukces");
  EXPECT_EQ(job["ksef_number"], number);
  EXPECT_EQ(job["ksef_send_status"], "accepted");
  EXPECT_EQ(job["ksef_last_code"], 200);
  EXPECT_EQ(job["session_reference_number"], received.session_reference_number);
  EXPECT_EQ(job.dump().find("fake-access."), std::string::npos) << "the record never holds the token";

  // Kept, never deleted: the draft list leaves it out, the list of sent invoices shows it.
  ASSERT_TRUE(db::get_draft_invoice_by_id(id));
  const std::string html = page();
  EXPECT_NE(html.find(number), std::string::npos);
  EXPECT_EQ(ksef_status(id)["ksef"]["ksef_number"], number);

  // The XML handed out is the document KSeF received, even when the draft's data changed since.
  db::update_draft_invoice(id, {{"buyer_name", "Ktoś inny"}});
  auto xml = client.get("/api/draft-invoice/" + std::to_string(id) + "/download-xml");
  EXPECT_EQ(xml->body, received.xml);
  EXPECT_EQ(body(client.get("/api/draft-invoice/" + std::to_string(id) + "/xml"))["xml"], received.xml);
  EXPECT_EQ(client.get("/api/draft-invoice/" + std::to_string(id) + "/pdf")->status, 200);

  auto upo = client.get("/api/draft-invoice/" + std::to_string(id) + "/ksef-upo");
  ASSERT_EQ(upo->status, 200);
  EXPECT_EQ(upo->body, ksef["ksef_upo_xml"]);
  // The name comes from the invoice number "FV 1/2025": the space and the slash each become an
  // underscore, which gives FV_1_2025.
  EXPECT_EQ(upo->get_header_value("Content-Disposition"), "attachment; filename=\"UPO_FV_1_2025.xml\"");
  EXPECT_EQ(upo->get_header_value("x-ksef-upo-hash"), ksef["ksef_upo_hash"]);
  EXPECT_EQ(upo->get_header_value("Content-Type"), "application/xml; charset=utf-8");

  // By now the job is finished, so this refusal rests on the stored acceptance. The count at the
  // end shows that the second request sent nothing.
  auto again = send_draft(id);
  EXPECT_EQ(again->status, 409);
  EXPECT_EQ(body(again)["message"], "Ta faktura została już przyjęta w KSeF.");
  auto deleted = client.send("DELETE", "/api/draft-invoice/" + std::to_string(id), "", "", {{"X-CSRF-Token", csrf()}});
  EXPECT_EQ(deleted->status, 409);
  EXPECT_EQ(sent_to_ksef(), 1u);
}

// Stops the job between two status reads to look at what is already stored. If the program ended
// at that point, the references would be what remains to find the invoice in KSeF.
TEST_F(DraftSend, TheReferencesAreStoredAsSoonAsKsefTakesTheInvoice) {
  const auto id = make_draft("FV/H/1");
  log_in();
  // One pending answer makes the job wait before it reads again. Without it the first read would
  // bring the verdict and there might be no sleep to hold.
  fake.set_invoice_pending_polls(1);
  clock.hold_next_sleep();  // the job stops after its first status read
  ASSERT_EQ(send_draft(id)->status, 200);
  // Arming the clock before the send and waiting here means the job is surely asleep while the
  // checks below read its state, so they do not race with it.
  clock.wait_until_held();

  const json during = ksef_status(id);
  EXPECT_EQ(during["ksef"]["ksef_send_status"], "sending");
  EXPECT_EQ(during["ksef"]["ksef_session_reference"], fake.received_invoices().at(0).session_reference_number);
  EXPECT_EQ(during["ksef"]["ksef_invoice_reference"], fake.received_invoices().at(0).invoice_reference_number);
  EXPECT_EQ(during["job"]["status"], "running");
  EXPECT_EQ(during["job"]["message"], "Rozpoczynam wysyłkę do KSeF...");
  EXPECT_FALSE(during["job"].contains("ksef_number"));

  // The stored state, "sending" with a session reference, would give the "przetwarzana" message
  // from the first test. The different text and the job_id show that a running job is looked for
  // before the stored state.
  auto second = send_draft(id);
  EXPECT_EQ(second->status, 409);
  EXPECT_EQ(body(second)["message"], "Wysyłka tej faktury już trwa.");
  EXPECT_EQ(body(second)["job_id"], during["job"]["job_id"]);
  // The program's stop waits for the job or refuses while it runs.
  auto stop = client.post_form("/shutdown", {}, {{"X-CSRF-Token", server.session_of(client).get("shutdown_csrf")}});
  // The stop request carries its own token from the session, so the 409 comes from the running job
  // and not from a failed token check.
  EXPECT_EQ(stop->status, 409);
  EXPECT_NE(body(stop)["message"].get<std::string>().find("trwa wysyłka faktury do KSeF"), std::string::npos);

  // The job has to be released before it is waited for: held, it could not finish and wait_for_job
  // would run out of tries.
  clock.release();
  EXPECT_EQ(wait_for_job(id)["success"], true);
  EXPECT_EQ(state(id)["ksef_send_status"], "accepted");
  EXPECT_EQ(sent_to_ksef(), 1u);
}

// A rejection ends the job normally: it is "done" with success false, and KSeF's code and
// description stay on the draft.
TEST_F(DraftSend, ARejectedDraftKeepsKsefsReasonAndMayBeSentAgain) {
  // The issue date lies in the future, which the fake answers with code 450, as the description
  // checked below says.
  const auto id = make_draft("FV/J/1", {{"issue_date", "2049-12-31"}});
  log_in();
  ASSERT_EQ(send_draft(id)->status, 200);
  const json job = wait_for_job(id);
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["success"], false);
  EXPECT_EQ(job["ksef_send_status"], "rejected");
  EXPECT_EQ(job["ksef_number"], nullptr);
  const json ksef = state(id);
  EXPECT_EQ(ksef["ksef_send_status"], "rejected");
  EXPECT_EQ(ksef["ksef_last_code"], 450);
  EXPECT_EQ(ksef["ksef_last_description"],
            "Błąd weryfikacji semantyki dokumentu faktury – Data wystawienia faktury (P_1) nie może być późniejsza niż "
            "data jej przyjęcia.");
  // The draft's own status is still "draft", apart from ksef_send_status, so it can be edited and
  // sent again.
  EXPECT_EQ(ksef["status"], "draft");
  EXPECT_TRUE(ksef["ksef_upo_xml"].is_null());

  // Corrected on the issue page, it goes again as a new invoice.
  db::update_draft_invoice(id, {{"issue_date", "2026-01-15"}});
  ASSERT_EQ(send_draft(id)->status, 200);
  EXPECT_EQ(wait_for_job(id)["success"], true);
  EXPECT_EQ(state(id)["ksef_send_status"], "accepted");
  // Two, because the rejected document reached KSeF as well: the correction is a second invoice,
  // not a replacement of the first.
  EXPECT_EQ(sent_to_ksef(), 2u);
}

// Sends identical data twice with the local record wiped in between. Code 440 means KSeF already
// has the invoice, so the draft must end up with the first number and receipt and not as rejected.
TEST_F(DraftSend, KsefsDuplicateVerdictIsRecordedAsAcceptedUnderTheOriginalNumber) {
  const auto id = make_draft("FV/DUP/1");
  log_in();
  ASSERT_EQ(send_draft(id)->status, 200);
  wait_for_job(id);
  // Kept before the wipe, as the second run is compared with its number, receipt and session
  // reference.
  const json original = state(id);
  // The draft's record lost (a database restored from an older copy): the same invoice again.
  db::update_draft_ksef_state(id, {{"ksef_send_status", nullptr}, {"ksef_number", nullptr}, {"status", "draft"},
                                   {"ksef_upo_xml", nullptr}, {"ksef_upo_hash", nullptr}, {"ksef_sent_at", nullptr}});
  ASSERT_EQ(send_draft(id)->status, 200);
  const json job = wait_for_job(id);
  EXPECT_EQ(job["success"], true);
  const json ksef = state(id);
  EXPECT_EQ(ksef["ksef_send_status"], "accepted");
  EXPECT_EQ(ksef["ksef_number"], original["ksef_number"]);
  EXPECT_EQ(ksef["ksef_last_code"], 440);
  EXPECT_EQ(ksef["ksef_last_description"], "Duplikat faktury");
  // The receipt of the original invoice, fetched from its session by its KSeF number.
  EXPECT_EQ(ksef["ksef_upo_xml"], original["ksef_upo_xml"]);
  // Exactly one request in the whole test: the first send got its receipt another way, and only
  // the duplicate needs the lookup by number.
  EXPECT_EQ(fake.requests_to(Endpoint::UpoByKsefNumber).size(), 1u);
  // The lookup has to name the first session, since the session of the second send does not hold
  // the original invoice.
  EXPECT_NE(fake.requests_to(Endpoint::UpoByKsefNumber)[0].target.find(original["ksef_session_reference"].get<std::string>()),
            std::string::npos);
}

// The job meets two rate limits in a row, one with a waiting time and one without, and must still
// reach the verdict.
TEST_F(DraftSend, ARateLimitWhilePollingWaitsTheTimeKsefAskedFor) {
  const auto id = make_draft("FV/L/1");
  log_in();
  fake.set_invoice_pending_polls(1);
  fake.script(Endpoint::InvoiceStatus, FakeResponse::too_many_requests(7, "Too Many Requests"));
  fake.script(Endpoint::InvoiceStatus, FakeResponse::too_many_requests(std::nullopt, "Too Many Requests"));
  ASSERT_EQ(send_draft(id)->status, 200);
  EXPECT_EQ(wait_for_job(id)["success"], true);
  const auto sleeps = clock.sleeps();
  // Exactly one sleep of 7 seconds: the first limit's time is used once and not carried over to
  // the second limit, which names none.
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), std::chrono::seconds(7)), 1) << "Retry-After waited";
  EXPECT_EQ(state(id)["ksef_send_status"], "accepted");
}

// KSeF asks for 3600 seconds, more than the job may spend on polling, so the job ends at once and
// leaves the invoice as "processing".
TEST_F(DraftSend, ARateLimitBeyondThePollsTimeLeavesTheDraftToBeRefreshed) {
  const auto id = make_draft("FV/L/2");
  log_in();
  fake.script(Endpoint::InvoiceStatus, FakeResponse::too_many_requests(3600, "Too Many Requests"));
  ASSERT_EQ(send_draft(id)->status, 200);
  const json job = wait_for_job(id);
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["success"], false);
  const json ksef = state(id);
  EXPECT_EQ(ksef["ksef_send_status"], "processing");
  EXPECT_FALSE(ksef["ksef_invoice_reference"].get<std::string>().empty());
  EXPECT_EQ(ksef["ksef_last_description"].get<std::string>().rfind("Limit zapytań KSeF wstrzymał sprawdzanie statusu: ", 0), 0u);
  EXPECT_EQ(clock.total_slept(), std::chrono::milliseconds(0)) << "no wait beyond the job's time";

  // The scripted limit is used up by now, so one refresh gets the real verdict. It only asks for
  // the status: the count of sent invoices stays at 1.
  auto refreshed = refresh(id);
  ASSERT_EQ(refreshed->status, 200) << refreshed->body;
  EXPECT_EQ(body(refreshed)["ksef"]["ksef_send_status"], "accepted");
  EXPECT_EQ(sent_to_ksef(), 1u);
}

TEST_F(DraftSend, StatusChecksThatRunOutLeaveTheInvoiceProcessing) {
  const auto id = make_draft("FV/P/1");
  log_in();
  // Replaces the services from SetUp before the job starts. The third value bounds the status
  // reads: 3 here, against 10 pending answers, so the job runs out before a verdict.
  draft_send::set_draft_send_services({&clock, fake.base_url(), 3, 2});
  fake.set_invoice_pending_polls(10);
  ASSERT_EQ(send_draft(id)->status, 200);
  const json job = wait_for_job(id);
  EXPECT_EQ(job["status"], "done");
  EXPECT_EQ(job["success"], false);
  EXPECT_EQ(job["ksef_send_status"], "processing");
  EXPECT_EQ(job["ksef_last_code"], 150);
  EXPECT_EQ(job["message"], "Trwa przetwarzanie");
  EXPECT_EQ(fake.requests_to(Endpoint::InvoiceStatus).size(), 3u);
  EXPECT_EQ(state(id)["ksef_send_status"], "processing");
  // The job is over, but KSeF still holds the invoice, so the stored "processing" alone must block
  // another send.
  EXPECT_EQ(send_draft(id)->status, 409);
}

}  // namespace
}  // namespace drafts_test
