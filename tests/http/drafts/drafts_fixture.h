// The draft list and the draft send endpoints over HTTP, with the fake KSeF behind them and a
// fake clock, so that the send job's status polls and waits run at once.
#pragma once
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "fake_ksef.h"
#include "support/fake_clock.h"
#include "test_server.h"

namespace drafts_test {

using nlohmann::json;

inline constexpr const char* SELLER_NIP = "5265877635";

// A fake clock that, once armed, holds the next sleeping thread until the test releases it: a
// send job stands still in its status poll while the test looks at it.
class HeldClock : public testsupport::FakeClock {
 public:
  void hold_next_sleep();
  void wait_until_held();
  void release();
  void sleep_for(std::chrono::milliseconds d) override;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false, holding_ = false;
};

class DraftsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A draft the FA(3) builder and the schema accept, saved as the issue page saves it; `changes`
  // replace its fields, and without items it has none.
  std::int64_t make_draft(const std::string& number, const json& changes = json::object(), bool with_items = true);
  // The session logs in to KSeF for `nip` (a token the fake accepts).
  void log_in(const std::string& nip = SELLER_NIP);
  // The drafts token of the client's session, as the list page hands it out.
  std::string csrf();

  httplib::Result send_draft(std::int64_t id);
  httplib::Result refresh(std::int64_t id);
  json ksef_status(std::int64_t id);
  // Polls the draft's job until it has finished (the fake clock makes its waits instant).
  json wait_for_job(std::int64_t id);
  // The draft's KSeF state as the store reads it.
  json state(std::int64_t id);

  static json body(const httplib::Result& r) { return json::parse(r->body); }
  std::string page();

  fake_ksef::FakeKsef fake;
  HeldClock clock;
  testsupport::TestServer server;
  testsupport::TestServer::Client client = server.client();
};

}  // namespace drafts_test
