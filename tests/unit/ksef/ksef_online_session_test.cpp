/*
 * Sends invoices through KSeF's interactive sessions against a local fake service and checks both
 * ends: what the manager returns or throws, and which requests the fake recorded. The full send
 * fetches certificates, opens a session, sends the encrypted invoice, closes the session, polls
 * the invoice status and then fetches the UPO. Some tests call single steps instead, and there one
 * encryption context must serve both the opening and the sends that follow. Scripted answers have
 * to be queued in the fake before the call they are meant for. Waiting goes through the fake
 * clock, so the poll intervals are read from its record of sleeps.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/base64.h"
#include "fake_crypto.h"
#include "ksef/ksef_invoice_manager.h"
#include "ksef_test_fixture.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace {

using fake_ksef::Endpoint;
using fake_ksef::FakeResponse;
using ksef::KsefInvoiceManager;
using ksef_test::KsefFixture;
using ksef_test::ksef_error_message;
using ksef_test::NIP;
using nlohmann::json;
using namespace std::chrono_literals;

// The Polish letters take two bytes each in UTF-8, so the document's byte count differs from its
// character count. It is no valid FA(3) invoice: it passes only while the fake's schema check is
// off.
const std::string SMALL_XML =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\">"
    "<P_2>FV/1/2026</P_2><Nazwa>Zażółć gęślą jaźń</Nazwa></Faktura>\n";

class KsefOnlineSessionTest : public KsefFixture {
 protected:
  void SetUp() override {
    KsefFixture::SetUp();
    // The base set-up must come first, since it gives the fake the credentials behind the issued
    // token. The manager is optional because its arguments exist only from then on; as a member of
    // the derived class it is destroyed before the fake and the clock.
    manager.emplace(fake.base_url(), fake.issue_access_token(), NIP, clock);
  }
  // Keeps the order of the fake's record, so a test can compare the whole course of a send and not
  // just the number of calls.
  std::vector<Endpoint> endpoints_called() const {
    std::vector<Endpoint> out;
    for (const auto& request : fake.requests()) out.push_back(request.endpoint);
    return out;
  }
  std::optional<KsefInvoiceManager> manager;
};

TEST_F(KsefOnlineSessionTest, SendsAnOfficialSampleAndFetchesItsUpoAfterTheStatusPoll) {
  auto sample = testsupport::shared_dir() / "fixtures/fa3/FA_3_Przyklad_1.xml";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "no shared sample invoices here";
  const std::string xml = testsupport::read_file(sample);
  // Three polls answer 150 (pending) and the fourth answers 200, which gives four InvoiceStatus
  // requests below.
  fake.set_invoice_pending_polls(3, 150);

  ksef::OnlineSendResult result = manager->send_invoice_online_with_session(xml);

  // The session is closed before the first status poll, and the UPO is asked for only once the
  // status is final.
  EXPECT_EQ(endpoints_called(),
            (std::vector<Endpoint>{Endpoint::Certificates, Endpoint::SessionOpen, Endpoint::SessionSend,
                                   Endpoint::SessionClose, Endpoint::InvoiceStatus, Endpoint::InvoiceStatus,
                                   Endpoint::InvoiceStatus, Endpoint::InvoiceStatus, Endpoint::Upo}));
  // No interval was passed, so this is the default one. One sleep follows each pending answer and
  // none follows the 200: four polls, three sleeps.
  EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::milliseconds>{2s, 2s, 2s}));
  EXPECT_EQ(result.invoice_status["status"]["code"], 200);
  EXPECT_FALSE(result.invoice_status["ksefNumber"].get<std::string>().empty());
  EXPECT_EQ(result.session.reference_number, result.session_reference_number);
  EXPECT_FALSE(result.session.valid_until.empty());

  // The fake decrypted exactly the bytes of the document with the announced key.
  auto received = fake.received_invoices();
  // An assertion rather than an expectation, because the lines below index the first element.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].xml, xml);
  EXPECT_EQ(received[0].invoice_reference_number, result.invoice_reference_number);
  // Published test vector of this sample's SHA-256.
  EXPECT_EQ(received[0].request["invoiceHash"], "X+wQflQVyRs1fImlI+xDPnWk1V37hys4O1lkx9iJbSA=");
  // An ordinary send still states offlineMode explicitly, while the correction hash is left out of
  // the request altogether, not sent as null or empty text.
  EXPECT_EQ(received[0].request["offlineMode"], false);
  EXPECT_FALSE(received[0].request.contains("hashOfCorrectedInvoice"));

  ASSERT_TRUE(result.upo.has_value());
  EXPECT_NE(result.upo->xml.find(result.invoice_status["ksefNumber"].get<std::string>()), std::string::npos);
  // The hash is the Base64 text of the raw digest, not hexadecimal, and it must match the UPO
  // bytes handed to the caller.
  EXPECT_EQ(result.upo->sha256, core::base64_encode(fake_ksef::sha256_bytes(result.upo->xml)));
  auto upo_request = fake.requests_to(Endpoint::Upo).at(0);
  EXPECT_EQ(upo_request.headers.count("content-type"), 0u);
  // A prefix test: rfind starting at position 0 can match only at the very beginning, so the
  // result is 0 or npos. The fake's header names are looked up in lower case.
  EXPECT_EQ(upo_request.headers.at("authorization").rfind("Bearer ", 0), 0u);
}

TEST_F(KsefOnlineSessionTest, InvoiceOutsideTheSchemaIsRejectedByTheService) {
  auto schemas = testsupport::shared_dir() / "schemas";
  auto sample = testsupport::shared_dir() / "fixtures/fa3/FA_3_Przyklad_1.xml";
  // Both shared files are needed, the schema for the fake and the sample for the accepted case, so
  // the test is skipped when either is absent.
  if (!std::filesystem::exists(schemas / "schemat_fa3.xsd") || !std::filesystem::exists(sample)) {
    GTEST_SKIP() << "no shared FA(3) schema here";
  }
  fake.check_invoices_against_schema(schemas);
  // The valid sample goes first to show that the schema check accepts a good invoice; the 430
  // below then comes from the document and not from a check that refuses everything.
  EXPECT_EQ(manager->send_invoice_online_with_session(testsupport::read_file(sample)).invoice_status["status"]["code"], 200);
  auto rejected = manager->send_invoice_online_with_session(SMALL_XML);
  // A rejected invoice is a normal return value with its status in it, not an exception.
  EXPECT_EQ(rejected.invoice_status["status"]["code"], 430);
  EXPECT_FALSE(rejected.upo.has_value());
}

TEST_F(KsefOnlineSessionTest, OpeningAnnouncesAFreshKeyAndTheDefaultFormCode) {
  // Two contexts are made before either is used. The sizes are those of an AES-256 key and one AES
  // block, and both values must differ between contexts, so nothing is reused from one session to
  // the next.
  auto first = manager->prepare_online_session_encryption();
  auto second = manager->prepare_online_session_encryption();
  EXPECT_EQ(first.symmetric_key.size(), 32u);
  EXPECT_EQ(first.iv_bytes.size(), 16u);
  EXPECT_NE(first.symmetric_key, second.symmetric_key);
  EXPECT_NE(first.iv_bytes, second.iv_bytes);

  // Opens with the first context although the second was made later: the announced key and vector
  // must come from the argument, not from the latest preparation.
  manager->open_online_session(first);
  json body = json::parse(fake.requests_to(Endpoint::SessionOpen).at(0).body);
  EXPECT_EQ(body["formCode"], (json{{"systemCode", "FA (3)"}, {"schemaVersion", "1-0E"}, {"value", "FA"}}));
  EXPECT_EQ(body["encryption"]["initializationVector"], first.iv_b64);
  // The fake recovers the key from the opening request, so equality shows that the key was
  // encrypted in a form the service can undo.
  EXPECT_EQ(fake.decrypted_symmetric_keys().back(), first.symmetric_key);
}

TEST_F(KsefOnlineSessionTest, SizesAndHashesDescribeThePlainAndTheEncryptedBytes) {
  auto context = manager->prepare_online_session_encryption();
  auto session = manager->open_online_session(context);
  // Plain and encrypted sizes under block padding, which adds 1 to 16 bytes. 1000 is 62 blocks and
  // 8 bytes, so it fills up to 1008; 1024 is already a multiple of 16 and gains a whole block,
  // 1040; 1 becomes 16.
  const std::pair<size_t, size_t> sizes[] = {{1000, 1008}, {1024, 1040}, {1, 16}};
  for (const auto& [plain, encrypted] : sizes) {
    // Builds a text of exactly the wanted size. For 1000 it is 993 letters plus 7 characters of
    // tags, and the resize changes nothing. For 1 the min keeps the unsigned subtraction at 0
    // instead of wrapping round, and the resize cuts the bare tags down to "<".
    std::string xml = "<a>" + std::string(plain - std::min<size_t>(plain, 7), 'x') + "</a>";
    xml.resize(plain, 'x');
    auto sent = manager->send_invoice_in_online_session(session.reference_number, xml, context);
    json body = fake.received_invoices().back().request;
    EXPECT_EQ(body["invoiceSize"], plain);
    EXPECT_EQ(body["encryptedInvoiceSize"], encrypted);
    EXPECT_EQ(body["invoiceHash"], core::base64_encode(fake_ksef::sha256_bytes(xml)));
    // The second hash covers the raw encrypted bytes, so the content has to be decoded from Base64
    // before hashing.
    auto cipher = core::base64_decode(body["encryptedInvoiceContent"].get<std::string>());
    ASSERT_TRUE(cipher.has_value());
    EXPECT_EQ(body["encryptedInvoiceHash"], core::base64_encode(fake_ksef::sha256_bytes(*cipher)));
    EXPECT_EQ(sent.invoice_hash, body["invoiceHash"]);
    EXPECT_EQ(fake.received_invoices().back().xml, xml);
  }
}

TEST_F(KsefOnlineSessionTest, RejectedSendingStillClosesTheSession) {
  fake.script(Endpoint::SessionSend, FakeResponse::json(400, {{"status", {{"code", 21403}, {"description", "Nieprawidłowy skrót"}}}}));
  EXPECT_EQ(ksef_error_message([&] { manager->send_invoice_online_with_session(SMALL_XML); }),
            "Błąd wysyłki faktury (400): [21403] Nieprawidłowy skrót");
  // The failed send must not leave the session open, and the closing must not hide the send's own
  // error, which is the one checked above.
  EXPECT_EQ(fake.requests_to(Endpoint::SessionClose).size(), 1u);
  EXPECT_EQ(fake.requests_to(Endpoint::SessionClose)[0].headers.count("content-type"), 0u);  // no body, no type
  // Without an accepted invoice there is no reference to poll for.
  EXPECT_TRUE(fake.requests_to(Endpoint::InvoiceStatus).empty());
}

TEST_F(KsefOnlineSessionTest, RejectionStatusEndsThePollWithoutUpo) {
  // 450 is a final status, unlike the pending 150, so the first poll already ends the loop: one
  // request and no sleep.
  fake.set_invoice_result(450, "Błąd weryfikacji semantyki dokumentu faktury");
  auto result = manager->send_invoice_online_with_session(SMALL_XML);
  EXPECT_EQ(result.invoice_status["status"]["code"], 450);
  EXPECT_FALSE(result.upo.has_value());
  EXPECT_TRUE(fake.requests_to(Endpoint::Upo).empty());
  EXPECT_EQ(fake.requests_to(Endpoint::InvoiceStatus).size(), 1u);
  EXPECT_TRUE(clock.sleeps().empty());
}

TEST_F(KsefOnlineSessionTest, PollThatRunsOutReturnsTheLastStatusAfterSleepingEachRound) {
  // Far more pending answers than the three rounds allowed below, so the limit is what ends the
  // poll.
  fake.set_invoice_pending_polls(100, 150);
  auto result = manager->send_invoice_online_with_session(SMALL_XML, std::nullopt, false, 3, 0.2);
  EXPECT_EQ(result.invoice_status["status"]["code"], 150);
  // The requested 0.2 seconds is raised to one second. Three rounds give three sleeps, so the last
  // round sleeps too before the pending status is returned without an exception.
  EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::milliseconds>{1s, 1s, 1s}));  // at least a second each
  EXPECT_FALSE(result.upo.has_value());
}

TEST_F(KsefOnlineSessionTest, UpoProblemsDoNotFailTheSend) {
  fake.set_upo_hash_header(false);
  auto without_hash = manager->send_invoice_online_with_session(SMALL_XML);
  ASSERT_TRUE(without_hash.upo.has_value());
  // With no hash header from the service the field stays empty; it is not filled with a hash
  // computed locally.
  EXPECT_EQ(without_hash.upo->sha256, "");

  fake.script(Endpoint::Upo, FakeResponse::bad_request(21178, "Nie znaleziono UPO"));
  // Another invoice: the same one again would be KSeF's duplicate.
  std::string other = SMALL_XML;
  // Swaps nine characters for nine. The search has to succeed: replace throws std::out_of_range
  // when given npos.
  other.replace(other.find("FV/1/2026"), 9, "FV/2/2026");
  auto without_upo = manager->send_invoice_online_with_session(other);
  EXPECT_EQ(without_upo.invoice_status["status"]["code"], 200);
  EXPECT_FALSE(without_upo.upo.has_value());
}

TEST_F(KsefOnlineSessionTest, FailureAfterTheInvoiceWasSentCarriesItsReferences) {
  // Both steps come after the service has taken the invoice, so the caller must learn which
  // session and invoice to ask about later.
  const std::pair<Endpoint, std::string> cases[] = {
      {Endpoint::SessionClose, "Błąd zamknięcia sesji (400): Błąd KSeF: "},
      {Endpoint::InvoiceStatus, "Błąd pobierania statusu faktury (400): Błąd KSeF: "},
  };
  for (const auto& [endpoint, message] : cases) {
    fake.script(endpoint, FakeResponse::bad_request(21180, "Status sesji nie pozwala na wykonanie operacji."));
    try {
      manager->send_invoice_online_with_session(SMALL_XML);
      // Without this line a send that threw nothing would pass unnoticed. An exception of another
      // type leaves the catch and fails the test as well.
      ADD_FAILURE() << message;
    } catch (const ksef::KsefError& e) {
      // Only the beginning is compared, and the full message is printed when it differs.
      EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
      EXPECT_EQ(e.http_status, 400);
      EXPECT_EQ(e.session_reference_number, fake.received_invoices().back().session_reference_number);
      EXPECT_EQ(e.invoice_reference_number, fake.received_invoices().back().invoice_reference_number);
    }
  }
}

TEST_F(KsefOnlineSessionTest, EachCallNamesItsStepAndLeavesTheRateLimit) {
  struct Case {
    Endpoint endpoint;
    std::string message;
  };
  const Case cases[] = {
      {Endpoint::SessionOpen, "Błąd otwarcia sesji interaktywnej (429): [429] Too Many Requests"},
      {Endpoint::SessionStatus, "Błąd pobierania statusu sesji (429): [429] Too Many Requests"},
      {Endpoint::Upo, "Błąd pobierania UPO (429): [429] Too Many Requests"},
  };
  auto context = manager->prepare_online_session_encryption();
  for (const auto& c : cases) {
    // The 20 is the waiting time in seconds that the answer announces; it must reappear in
    // last_rate_limit_seconds.
    fake.script(c.endpoint, FakeResponse::too_many_requests(20, "Too Many Requests"));
    std::string message = ksef_error_message([&] {
      // "REF" and "INV" need not exist in the fake, because the scripted 429 is given before they
      // matter.
      if (c.endpoint == Endpoint::SessionOpen) manager->open_online_session(context);
      else if (c.endpoint == Endpoint::SessionStatus) manager->get_session_status("REF");
      else manager->get_invoice_upo_by_invoice_ref("REF", "INV");
    });
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(manager->last_status_code, 429);
    EXPECT_EQ(manager->last_rate_limit_seconds, 20);
  }
  // A later success must clear what the 429 left behind: the status code becomes 200 and the
  // waiting time 0, so a caller does not go on waiting.
  auto session = manager->open_online_session(context);
  EXPECT_EQ(manager->get_session_status(session.reference_number)["status"]["code"], 100);
  EXPECT_EQ(manager->last_status_code, 200);
  EXPECT_EQ(manager->last_rate_limit_seconds, 0);
}

TEST_F(KsefOnlineSessionTest, EmptyDocumentIsRefusedBeforeAnyCall) {
  // Text of nothing but white space counts as empty, and the refusal comes before even the
  // certificates are fetched.
  for (const std::string xml : {"", " \n\t "}) {
    EXPECT_EQ(ksef_error_message([&] { manager->send_invoice_online_with_session(xml); }),
              "Pusty XML faktury - nie można wysłać do KSeF.");
  }
  EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
