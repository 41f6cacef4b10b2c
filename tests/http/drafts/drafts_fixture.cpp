/*
 * Runs a draft through the real HTTP endpoints and lets a test stop the send job at a chosen
 * moment. A test saves a draft, logs the client's session in, posts the send, and polls the status
 * endpoint until the job reports that it has finished. The job runs on another thread, so the
 * clock hands over between the two under a mutex and a condition variable. Jobs and send services
 * are global to the process, so SetUp resets them and TearDown waits for running jobs.
 */
#include "drafts_fixture.h"

#include <thread>

#include "db/drafts.h"
#include "ksef/http_client.h"
#include "send/send_jobs.h"
#include "send/send_services.h"

namespace drafts_test {

void HeldClock::hold_next_sleep() {
  std::lock_guard lock(mutex_);
  armed_ = true;
}

// Only the first sleep after arming is held, as the flag is cleared at once. The lock is dropped
// before the base clock is called, so later sleeps do not block the test's calls.
void HeldClock::sleep_for(std::chrono::milliseconds d) {
  {
    std::unique_lock lock(mutex_);
    if (armed_) {
      armed_ = false;
      holding_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !holding_; });
    }
  }
  FakeClock::sleep_for(d);
}

// Has no time limit, so it may be called only when the clock is armed and a sleep is sure to
// follow.
void HeldClock::wait_until_held() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return holding_; });
}

// Disarms as well as wakes, so a hold that was armed but never reached cannot catch a later sleep.
void HeldClock::release() {
  std::lock_guard lock(mutex_);
  armed_ = holding_ = false;
  changed_.notify_all();
}

void DraftsTest::SetUp() {
  ksef::ksef_http_global_init();
  draft_send::_clear_draft_send_jobs();
  draft_send::set_draft_send_services({&clock, fake.base_url(), 90, 2});
}

void DraftsTest::TearDown() {
  // Comes first because a held job could never finish. The wait below then gives up after 5000
  // rounds of 2 ms, about 10 seconds.
  clock.release();
  // Every job ends before the next case's database replaces this one.
  for (int i = 0; i < 5000 && draft_send::has_unfinished_draft_send_jobs(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::int64_t DraftsTest::make_draft(const std::string& number, const json& changes, bool with_items) {
  json fields = {{"nip_seller", SELLER_NIP},
                 {"seller_name", "Kowalski i Wspólnicy sp. z o.o."},
                 {"seller_address_line1", "ul. Prosta 1, 00-001 Warszawa"},
                 {"seller_address_country", "PL"},
                 {"invoice_type", "FA"},
                 {"issue_date", "2026-01-15"},
                 {"delivery_date", "2026-01-14"},
                 {"due_date", "2026-01-29"},
                 {"payment_method", "Przelew"},
                 {"currency", "PLN"},
                 {"buyer_nip", "9999999999"},
                 {"buyer_name", "Nowak Handel S.A."},
                 {"buyer_address_country", "PL"},
                 {"buyer_address_line1", "ul. Krzywa 2, 30-002 Kraków"},
                 {"invoice_number", number}};
  // Applied last, so a test's value wins over the default, invoice_number included.
  for (const auto& [key, value] : changes.items()) fields[key] = value;
  db::DraftSave save;
  save.fields = fields;
  if (with_items) {
    save.items.push_back({{"description", "Usługa"}, {"quantity", 3}, {"unit_price_net", 100.0}, {"vat_rate", 23}, {"unit", "szt"}});
  }
  return db::save_draft_with_items(save).id;
}

void DraftsTest::log_in(const std::string& nip) {
  web::Session& session = server.session_of(client);
  session.set("access_token", fake.issue_access_token());
  session.set("ksef_nip", nip);
}

std::string DraftsTest::page() {
  auto r = client.get("/faktury-robocze");
  EXPECT_EQ(r->status, 200);
  return r->body;
}

// Loads the page anew on each call, so the token belongs to the client's current session.
std::string DraftsTest::csrf() { return testsupport::find_attribute_after(page(), "id=\"page-drafts\"", "data-csrf"); }

httplib::Result DraftsTest::send_draft(std::int64_t id) {
  return client.post_json("/api/draft-invoice/" + std::to_string(id) + "/send-ksef", "", {{"X-CSRF-Token", csrf()}});
}

httplib::Result DraftsTest::refresh(std::int64_t id) {
  return client.post_json("/api/draft-invoice/" + std::to_string(id) + "/ksef-refresh-status", "",
                          {{"X-CSRF-Token", csrf()}});
}

json DraftsTest::ksef_status(std::int64_t id) {
  auto r = client.get("/api/draft-invoice/" + std::to_string(id) + "/ksef-status");
  // A failed request gives a null value instead of a failure, which wait_for_job takes as "not
  // yet" and tries again.
  return r && r->status == 200 ? body(r) : json();
}

json DraftsTest::wait_for_job(std::int64_t id) {
  for (int i = 0; i < 3000; ++i) {
    json status = ksef_status(id);
    if (status.is_object() && status["job"].is_object() && status["job"]["finished"] == true) return status["job"];
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ADD_FAILURE() << "the send job did not finish";
  return {};
}

json DraftsTest::state(std::int64_t id) { return db::get_draft_ksef_state(id).value_or(json()); }

}  // namespace drafts_test
