// The status refresh, and the faults between the program and KSeF: a connection dropped after
// KSeF took the invoice, KSeF's own failures, a program killed halfway. Each leaves the draft in
// a state a refresh finishes, with its references, and no invoice is ever sent twice.
#include "db/drafts.h"
#include "drafts_fixture.h"
#include "fa3/fa3_from_draft.h"
#include "ksef/ksef_invoice_manager.h"
#include "send/send_services.h"

namespace drafts_test {
namespace {

using fake_ksef::Endpoint;
using fake_ksef::FakeResponse;

// Plays faults between the program and a fake KSeF and checks the state each leaves in the draft.
// A test makes a draft, logs in, scripts the fault, and only then sends or refreshes, because a
// scripted answer takes the place of the next matching request. The send runs as a background job,
// so wait_for_job has to come before the stored state is read. Afterwards the invoices the fake
// received are counted, which shows that no path sends one twice. KilledRun builds on this and
// writes by hand the state of an interrupted send.
class DraftRefresh : public DraftsTest {
 protected:
  // A send that ends with the invoice still in progress at KSeF.
  std::int64_t processing_draft(const std::string& number) {
    // The status is set to stay pending for far more polls than the job makes, so the job gives up
    // and leaves the draft "processing". The send services must be set before the send, since the
    // job works with them.
    const auto id = make_draft(number);
    log_in();
    draft_send::set_draft_send_services({&clock, fake.base_url(), 1, 2});
    fake.set_invoice_pending_polls(1000);
    EXPECT_EQ(send_draft(id)->status, 200);
    wait_for_job(id);
    EXPECT_EQ(state(id)["ksef_send_status"], "processing");
    return id;
  }
  // Counts the invoices the fake took in, not the attempts: a send answered by a scripted failure
  // does not add to it.
  size_t sent_to_ksef() const { return fake.received_invoices().size(); }
  std::string message(const httplib::Result& r) { return body(r)["message"]; }
};

TEST_F(DraftRefresh, RefusalsWithoutReferences) {
  const auto draft = make_draft("FV/RF/1");
  const std::string path = "/api/draft-invoice/" + std::to_string(draft) + "/ksef-refresh-status";
  // The token is checked before the login: without it the answer is 403 although nobody is logged
  // in either.
  EXPECT_EQ(client.post_json(path, "")->status, 403);
  auto no_login = client.post_json(path, "", {{"X-CSRF-Token", csrf()}});
  EXPECT_EQ(no_login->status, 401);
  EXPECT_EQ(message(no_login), "Najpierw zaloguj się do KSeF.");
  log_in();

  // The cases run on one draft, one after the other. None of them stores a session or invoice
  // reference, so a refresh has nothing to ask KSeF about and the text has to explain why.
  const std::vector<std::pair<json, std::string>> cases = {
      {json::object(), "Brak referencji sesji lub faktury KSeF dla tego draftu."},
      {{{"ksef_send_status", "error"}, {"ksef_last_description", "Błąd wysyłki do KSeF: brak sieci"}},
       "Poprzednia wysyłka zakończyła się błędem: Błąd wysyłki do KSeF: brak sieci"},
      {{{"ksef_send_status", "sending"}}, "Wysyłka jeszcze trwa. Poczekaj na zakończenie i spróbuj ponownie."},
      {{{"ksef_send_status", "processing"}}, "Wysyłka jeszcze trwa. Poczekaj na zakończenie i spróbuj ponownie."},
  };
  for (const auto& [fields, text] : cases) {
    SCOPED_TRACE(text);
    // The first case has no fields and leaves the draft as it was made, never sent.
    if (!fields.empty()) db::update_draft_ksef_state(draft, fields);
    auto r = refresh(draft);
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(message(r), text);
  }
  // An unknown draft gets the same text as one without references.
  EXPECT_EQ(message(refresh(4242)), "Brak referencji sesji lub faktury KSeF dla tego draftu.");
  // Every refusal was decided from the stored state; no request reached KSeF.
  EXPECT_TRUE(fake.requests().empty());
  // A draft left "sending" by a run that ended before it opened a session may be sent again.
  auto resent = send_draft(draft);
  EXPECT_EQ(resent->status, 200) << resent->body;
  EXPECT_EQ(wait_for_job(draft)["success"], true);
}

TEST_F(DraftRefresh, RefreshFinishesAnInvoiceStillInProgressAndFetchesItsUpoOnce) {
  const auto id = processing_draft("FV/RF/2");
  // An answer without a description still needs a message for the user, so a general one stands
  // in.
  fake.script(Endpoint::InvoiceStatus, FakeResponse::json(200, {{"status", {{"code", 150}}}}));
  auto without_description = refresh(id);
  ASSERT_EQ(without_description->status, 200);
  EXPECT_EQ(message(without_description), "Status faktury został odświeżony.");
  // The code must be a number. Taking the text "200" as success would mark the invoice accepted on
  // a malformed answer.
  fake.script(Endpoint::InvoiceStatus, FakeResponse::json(200, {{"status", {{"code", "200"}, {"description", "Sukces"}}}}));
  EXPECT_EQ(body(refresh(id))["ksef"]["ksef_send_status"], "processing") << "a code given as text is no verdict";

  // From here on the fake reports the invoice as finished, so the next refresh completes what the
  // send left open.
  fake.set_invoice_pending_polls(0);
  auto accepted = refresh(id);
  ASSERT_EQ(accepted->status, 200) << accepted->body;
  EXPECT_EQ(body(accepted)["status"], "success");
  EXPECT_EQ(message(accepted), "Sukces");
  const json ksef = body(accepted)["ksef"];
  EXPECT_EQ(ksef["ksef_send_status"], "accepted");
  EXPECT_EQ(ksef["status"], "sent");
  EXPECT_FALSE(ksef["ksef_number"].get<std::string>().empty());
  EXPECT_FALSE(ksef["ksef_upo_xml"].get<std::string>().empty());
  // The clock stands still during the refresh, so the time of acceptance and the time of the check
  // are equal.
  EXPECT_EQ(ksef["ksef_sent_at"], ksef["ksef_last_check_at"]);
  EXPECT_EQ(fake.requests_to(Endpoint::Upo).size(), 1u);

  // Moving the clock makes an overwritten acceptance time visible; without this the old and the
  // new value would be the same.
  clock.advance(std::chrono::hours(1));
  auto again = refresh(id);
  ASSERT_EQ(again->status, 200);
  EXPECT_EQ(fake.requests_to(Endpoint::Upo).size(), 1u) << "a stored UPO is not fetched again";
  EXPECT_EQ(body(again)["ksef"]["ksef_sent_at"], ksef["ksef_sent_at"]) << "the time of acceptance stays";
  EXPECT_EQ(state(id)["ksef_upo_xml"], ksef["ksef_upo_xml"]);
  EXPECT_EQ(sent_to_ksef(), 1u);
}

TEST_F(DraftRefresh, AFailedRefreshLeavesTheStateAsItWas) {
  const auto id = processing_draft("FV/RF/3");
  // The whole state is compared afterwards, so even a changed time of the last check would fail
  // the test.
  const json before = state(id);
  fake.script(Endpoint::InvoiceStatus, FakeResponse::bad_request(21405, "Błąd walidacji danych wejściowych."));
  auto failed = refresh(id);
  EXPECT_EQ(failed->status, 500);
  // The search at position 0 tests the beginning only. KSeF's 400 appears inside the text, while
  // the program's own answer is 500.
  EXPECT_EQ(message(failed).rfind("Błąd odświeżenia statusu: Błąd pobierania statusu faktury (400): ", 0), 0u) << failed->body;
  EXPECT_EQ(state(id), before);
}

TEST_F(DraftRefresh, AConnectionDroppedAfterKsefTookTheInvoiceIsFollowedUpInItsSession) {
  const auto id = make_draft("FV/DROP/1");
  log_in();
  // The fake stores the invoice and then cuts the connection, so the program never sees the
  // invoice reference in the reply.
  fake.drop_connection_after(Endpoint::SessionSend);
  ASSERT_EQ(send_draft(id)->status, 200);
  // The job still succeeds: it asks the session once for its invoices, finds the reference there
  // and goes on to the verdict.
  EXPECT_EQ(wait_for_job(id)["success"], true);
  ASSERT_EQ(sent_to_ksef(), 1u);
  const json ksef = state(id);
  EXPECT_EQ(ksef["ksef_send_status"], "accepted");
  EXPECT_EQ(ksef["ksef_invoice_reference"], fake.received_invoices()[0].invoice_reference_number);
  EXPECT_EQ(fake.requests_to(Endpoint::SessionInvoices).size(), 1u);
}

TEST_F(DraftRefresh, WhenTheSessionCannotBeAskedEitherTheRefreshFindsTheInvoiceLater) {
  const auto id = make_draft("FV/DROP/2");
  log_in();
  fake.drop_connection_after(Endpoint::SessionSend);
  // Now the follow-up question fails too, so the job ends without knowing whether KSeF has the
  // invoice.
  fake.script(Endpoint::SessionInvoices, FakeResponse::json(503, {{"title", "Service Unavailable"}}));
  ASSERT_EQ(send_draft(id)->status, 200);
  const json job = wait_for_job(id);
  EXPECT_EQ(job["status"], "error");
  const json ksef = state(id);
  // The state is "processing" and not "error", because "error" would allow a second send. The
  // session reference is kept as the only lead; the invoice reference is still null.
  EXPECT_EQ(ksef["ksef_send_status"], "processing");
  EXPECT_EQ(ksef["ksef_session_reference"], fake.received_invoices().at(0).session_reference_number);
  EXPECT_TRUE(ksef["ksef_invoice_reference"].is_null());
  EXPECT_NE(ksef["ksef_last_description"].get<std::string>().find("Faktura jest przetwarzana w KSeF. Odśwież status."),
            std::string::npos);

  // Sending again is blocked until a refresh has settled the matter.
  auto resend = send_draft(id);
  EXPECT_EQ(resend->status, 409);
  EXPECT_EQ(message(resend), "Faktura jest przetwarzana w KSeF. Odśwież status.");
  // The scripted 503 is used up, so this time the session answers and gives the missing reference.
  auto refreshed = refresh(id);
  ASSERT_EQ(refreshed->status, 200) << refreshed->body;
  EXPECT_EQ(body(refreshed)["ksef"]["ksef_send_status"], "accepted");
  EXPECT_EQ(body(refreshed)["ksef"]["ksef_invoice_reference"], fake.received_invoices()[0].invoice_reference_number);
  EXPECT_EQ(sent_to_ksef(), 1u);
}

TEST_F(DraftRefresh, AKsefFailureOnTheSendIsCheckedInTheSessionBeforeTheInvoiceGoesAgain) {
  const auto id = make_draft("FV/5XX/1");
  log_in();
  // KSeF's 500 comes without the invoice taken (the scripted answer replaces the send).
  fake.script(Endpoint::SessionSend, FakeResponse::json(500, {{"title", "Internal Server Error"}}));
  ASSERT_EQ(send_draft(id)->status, 200);
  EXPECT_EQ(wait_for_job(id)["status"], "error");
  // A 500 leaves open whether the invoice was taken, so the draft is held as "processing" and a
  // new send is refused.
  EXPECT_EQ(state(id)["ksef_send_status"], "processing");
  EXPECT_EQ(send_draft(id)->status, 409);

  auto refreshed = refresh(id);
  ASSERT_EQ(refreshed->status, 200) << refreshed->body;
  EXPECT_EQ(message(refreshed),
            "KSeF nie otrzymał faktury w sesji wysyłki (sesja jest zamknięta i nie zawiera jej). Można ją wysłać ponownie.");
  // The closed session does not hold the invoice, which proves that it never arrived. Only then
  // does the state turn to "error" and free the draft.
  EXPECT_EQ(body(refreshed)["ksef"]["ksef_send_status"], "error");
  ASSERT_EQ(send_draft(id)->status, 200);
  EXPECT_EQ(wait_for_job(id)["success"], true);
  // The count is 1 although two sends were made, because the first was answered by the script and
  // took nothing in.
  EXPECT_EQ(sent_to_ksef(), 1u);
}

// A 400 is a clear refusal: the invoice was not taken. The draft goes straight to "error" and may
// be sent again without a refresh, unlike after a 500.
TEST_F(DraftRefresh, KsefRefusingTheSendIsAnErrorAndTheDraftMayGoAgain) {
  const auto id = make_draft("FV/400/1");
  log_in();
  fake.script(Endpoint::SessionSend, FakeResponse::bad_request(21405, "Błąd walidacji danych wejściowych."));
  ASSERT_EQ(send_draft(id)->status, 200);
  const json job = wait_for_job(id);
  EXPECT_EQ(job["status"], "error");
  EXPECT_EQ(job["success"], false);
  const json ksef = state(id);
  EXPECT_EQ(ksef["ksef_send_status"], "error");
  EXPECT_EQ(ksef["ksef_last_description"].get<std::string>().rfind("Błąd wysyłki do KSeF: Błąd wysyłki faktury (400): ", 0), 0u)
      << ksef.dump();
  EXPECT_EQ(job["message"], ksef["ksef_last_description"]);
  // The session was opened before the refusal and must be closed even though the send failed.
  EXPECT_EQ(fake.requests_to(Endpoint::SessionClose).size(), 1u);
  ASSERT_EQ(send_draft(id)->status, 200);
  EXPECT_EQ(wait_for_job(id)["success"], true);
  EXPECT_EQ(sent_to_ksef(), 1u);
}

TEST_F(DraftRefresh, AFailedStatusReadAfterKsefTookTheInvoiceKeepsItsReferences) {
  const auto id = make_draft("FV/POLL/1");
  log_in();
  // Here the send itself is answered and only the reading of the status fails, so the invoice
  // reference is already known and must be stored.
  fake.script(Endpoint::InvoiceStatus, FakeResponse::json(502, {{"title", "Bad Gateway"}}));
  ASSERT_EQ(send_draft(id)->status, 200);
  EXPECT_EQ(wait_for_job(id)["status"], "error");
  const json ksef = state(id);
  EXPECT_EQ(ksef["ksef_send_status"], "processing");
  EXPECT_FALSE(ksef["ksef_invoice_reference"].get<std::string>().empty());
  // KSeF has the invoice, so a second send would create a duplicate; the refresh below finishes it
  // from the stored reference.
  EXPECT_EQ(send_draft(id)->status, 409);
  EXPECT_EQ(body(refresh(id))["ksef"]["ksef_send_status"], "accepted");
  EXPECT_EQ(sent_to_ksef(), 1u);
}

// A run killed after KSeF opened the session: the draft holds the session reference and the
// document, the invoice reference may be missing.
class KilledRun : public DraftRefresh {
 protected:
  // Repeats by hand the steps of a send up to the kill: generate the document, open the session,
  // and deliver the invoice if invoice_sent is true. What it stores afterwards is what the program
  // would find at its next start.
  std::int64_t killed_draft(const std::string& number, bool invoice_sent) {
    const auto id = make_draft(number);
    const std::string xml = *fa3::generate_fa3_from_draft_id(id).document;
    ksef::KsefInvoiceManager manager(fake.base_url(), fake.issue_access_token(), SELLER_NIP, clock);
    // The same encryption context opens the session and sends the invoice, so it has to be kept
    // between the two calls.
    const auto context = manager.prepare_online_session_encryption();
    const std::string session = manager.open_online_session(context).reference_number;
    if (invoice_sent) manager.send_invoice_in_online_session(session, xml, context);
    // The stored XML is the very text that was sent, since the invoice is later recognised in its
    // session by this document. No invoice reference is written, as the run ended before saving
    // one.
    db::update_draft_ksef_state(id, {{"ksef_send_status", "sending"}, {"ksef_session_reference", session},
                                     {"ksef_sent_xml", xml}});
    return id;
  }
};

TEST_F(KilledRun, AnInvoiceKsefTookIsFoundInItsSessionByItsHash) {
  const auto id = killed_draft("FV/K/1", true);
  log_in();
  // The state is "sending" with a session reference, so the invoice may be at KSeF and a new send
  // is refused.
  EXPECT_EQ(send_draft(id)->status, 409);
  auto refreshed = refresh(id);
  ASSERT_EQ(refreshed->status, 200) << refreshed->body;
  EXPECT_EQ(body(refreshed)["ksef"]["ksef_send_status"], "accepted");
  EXPECT_EQ(body(refreshed)["ksef"]["ksef_invoice_reference"], fake.received_invoices().at(0).invoice_reference_number);
  // The one invoice is the one sent before the kill; the refresh found it and added none.
  EXPECT_EQ(sent_to_ksef(), 1u);
}

TEST_F(KilledRun, ASessionClosedWithoutTheInvoiceLetsItBeSent) {
  // The session is open but empty, as if the run had ended between opening it and sending.
  const auto id = killed_draft("FV/K/2", false);
  log_in();
  auto refreshed = refresh(id);
  ASSERT_EQ(refreshed->status, 200) << refreshed->body;
  // With the session closed and the invoice not in it, "error" is the state that lets the draft be
  // sent again.
  EXPECT_EQ(body(refreshed)["ksef"]["ksef_send_status"], "error");
  EXPECT_EQ(fake.requests_to(Endpoint::SessionClose).size(), 1u) << "closed first, so that nothing enters it later";
  ASSERT_EQ(send_draft(id)->status, 200);
  EXPECT_EQ(wait_for_job(id)["success"], true);
  // Only the new send delivered an invoice, so exactly one exists at KSeF.
  EXPECT_EQ(sent_to_ksef(), 1u);
}

}  // namespace
}  // namespace drafts_test
