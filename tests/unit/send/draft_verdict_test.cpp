// KSeF's invoice status as the draft records it.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "send/draft_verdict.h"

namespace {

using nlohmann::json;

TEST(DraftVerdict, MapsKsefsStatusToTheDraftsState) {
  struct Case {
    json status;
    std::string mapped;
    std::optional<long long> code;
    std::string description;
    std::string ksef_number;
  };
  // The extensions name the invoice that was accepted first. Its number is what turns code 440
  // from a rejection into an acceptance, and it becomes the verdict's own number.
  const json duplicate = {{"code", 440},
                          {"description", "Duplikat faktury"},
                          {"extensions", {{"originalSessionReferenceNumber", "20260115-SO-1"},
                                          {"originalKsefNumber", "5265877635-20260115-0123456789AB-CD"}}}};
  // The rows pin the borders between the states: 200 is accepted, 201 and 399 are still
  // processing, 400 and above are rejected, except a 440 that carries the original number. A code
  // sent as text, or a status that is no object, leaves the code empty and the draft processing.
  // Details are joined to the description with a dash, and blank ones are dropped.
  const std::vector<Case> cases = {
      {{{"status", {{"code", 200}, {"description", "Sukces"}}}, {"ksefNumber", "N-1"}}, "accepted", 200, "Sukces", "N-1"},
      {{{"status", duplicate}}, "accepted", 440, "Duplikat faktury", "5265877635-20260115-0123456789AB-CD"},
      {{{"status", {{"code", 440}, {"description", "Duplikat faktury"}}}}, "rejected", 440, "Duplikat faktury", ""},
      {{{"status", {{"code", 450}, {"description", "Błąd semantyki"}, {"details", {"P_1 za późno", " "}}}}},
       "rejected", 450, "Błąd semantyki – P_1 za późno", ""},
      {{{"status", {{"code", 400}}}}, "rejected", 400, "", ""},
      {{{"status", {{"code", 150}, {"description", "Trwa przetwarzanie"}}}}, "processing", 150, "Trwa przetwarzanie", ""},
      {{{"status", {{"code", 399}}}}, "processing", 399, "", ""},
      {{{"status", {{"code", 201}}}}, "processing", 201, "", ""},
      {{{"status", {{"code", "200"}, {"description", "Sukces"}}}}, "processing", std::nullopt, "Sukces", ""},
      {{{"status", "200"}}, "processing", std::nullopt, "", ""},
      {json::object(), "processing", std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status.dump());
    const auto verdict = draft_send::_parse_draft_status_payload(c.status);
    EXPECT_EQ(verdict.status, c.mapped);
    EXPECT_EQ(verdict.code, c.code);
    EXPECT_EQ(verdict.description, c.description);
    EXPECT_EQ(verdict.ksef_number, c.ksef_number);
  }
  // The table compares four fields; the duplicate flag and the original session are checked here.
  const auto dup = draft_send::_parse_draft_status_payload({{"status", duplicate}});
  EXPECT_TRUE(dup.duplicate);
  EXPECT_EQ(dup.original_session_reference, "20260115-SO-1");
}

TEST(DraftVerdict, TheStateWrittenForAnAcceptedInvoice) {
  // The description is left empty on purpose: the message passed to verdict_state must then fill
  // ksef_last_description. The one time "T" serves the check, the sending and the UPO fetch.
  draft_send::DraftVerdict verdict{"accepted", 200, "", "N-1", false, ""};
  const json state = draft_send::verdict_state(verdict, {"S", "I"}, "T", "Status faktury zaktualizowany.",
                                               ksef::Upo{"<UPO/>", "hash"});
  EXPECT_EQ(state, (json{{"ksef_session_reference", "S"}, {"ksef_invoice_reference", "I"}, {"ksef_send_status", "accepted"},
                         {"ksef_last_code", 200}, {"ksef_last_description", "Status faktury zaktualizowany."},
                         {"ksef_last_check_at", "T"}, {"ksef_number", "N-1"}, {"status", "sent"}, {"ksef_sent_at", "T"},
                         {"ksef_upo_xml", "<UPO/>"}, {"ksef_upo_hash", "hash"}, {"ksef_upo_fetched_at", "T"}}));
  // A rejection must leave the keys out altogether, not write them empty. Its own description wins
  // over the passed message "x".
  verdict = {"rejected", 450, "Błąd", "", false, ""};
  const json rejected = draft_send::verdict_state(verdict, {"S", "I"}, "T", "x", std::nullopt);
  EXPECT_FALSE(rejected.contains("status"));
  EXPECT_FALSE(rejected.contains("ksef_number"));
  EXPECT_EQ(rejected["ksef_last_description"], "Błąd");
}

TEST(UtcTimeText, MicrosecondsAndTheOffsetWrittenOut) {
  // 1740824130 seconds is 10:15:30 UTC on 1 March 2025, and the remaining 123456 microseconds must
  // keep all six digits.
  const auto moment = std::chrono::system_clock::time_point(std::chrono::microseconds(1740824130123456LL));
  EXPECT_EQ(core::utc_time_text_micro(moment), "2025-03-01T10:15:30.123456+00:00");
}

}  // namespace
