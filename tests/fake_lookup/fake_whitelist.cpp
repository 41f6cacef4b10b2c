/*
 * Serves one GET route from an in-memory map of subjects keyed by NIP. A request is first offered
 * to the canned queue, then charged to the quota, then checked for its NIP and date, and only then
 * looked up. Tests change the map and the quota from their own thread, so both are guarded by the
 * base class's mutex.
 */
#include "fake_whitelist.h"

#include <nlohmann/json.hpp>
#include <regex>

namespace fake_lookup {
namespace {

void send_json(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// An empty string stands for a value the registry does not have, which is sent as JSON null.
nlohmann::json text_or_null(const std::string& s) { return s.empty() ? nlohmann::json(nullptr) : nlohmann::json(s); }

}  // namespace

FakeWhitelist::FakeWhitelist(int port) {
  // The pattern also takes an empty or malformed NIP, so the handler can answer it with the
  // service's 400 instead of the router's 404.
  server_.Get(R"(/api/search/nip/([^/]*))", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
  start(port);
}

void FakeWhitelist::add_subject(const WhitelistSubject& subject) {
  std::lock_guard lock(mutex_);
  subjects_[subject.nip] = subject;
}

void FakeWhitelist::set_quota(int searches) {
  std::lock_guard lock(mutex_);
  quota_ = searches;
}

void FakeWhitelist::handle(const httplib::Request& req, httplib::Response& res) {
  // This must come before the lock below, because take_canned locks the same non-recursive mutex.
  // A canned answer uses up no quota.
  if (auto canned = take_canned(req)) return send_canned(res, *canned);
  std::lock_guard lock(mutex_);
  const std::string nip = req.matches[1];
  const std::string date = req.get_param_value("date");
  // With a quota of 2, two searches pass (2 to 1, 1 to 0) and the third finds 0 and is refused.
  // That test has already lowered the count to -1, which would mean no quota, so it is put back to
  // 0. Searches with a bad NIP or date are charged too.
  if (quota_ >= 0 && quota_-- == 0) {
    quota_ = 0;
    return send_json(res, 429, {{"code", "WL-191"}, {"message", "Przekroczono dzienny limit zapytań."}});
  }
  if (!std::regex_match(nip, std::regex(R"(\d{10})"))) {
    return send_json(res, 400, {{"code", "WL-113"}, {"message", "Pole 'NIP' ma nieprawidłową długość. Wymagane 10 znaków."}});
  }
  if (date.empty()) return send_json(res, 400, {{"code", "WL-101"}, {"message", "Pole 'data' nie może być puste."}});
  if (!std::regex_match(date, std::regex(R"(\d{4}-\d{2}-\d{2})"))) {
    return send_json(res, 400, {{"code", "WL-102"}, {"message", "Pole 'data' ma nieprawidłowy format."}});
  }
  // An unknown NIP is not an error: the answer is still 200, with a null subject.
  nlohmann::json subject = nullptr;
  if (auto found = subjects_.find(nip); found != subjects_.end()) {
    const WhitelistSubject& s = found->second;
    subject = {{"name", s.name},
               {"nip", s.nip},
               {"statusVat", s.status_vat},
               {"regon", text_or_null(s.regon)},
               {"pesel", nullptr},
               {"krs", text_or_null(s.krs)},
               {"residenceAddress", text_or_null(s.residence_address)},
               {"workingAddress", text_or_null(s.working_address)},
               {"representatives", nlohmann::json::array()},
               {"authorizedClerks", nlohmann::json::array()},
               {"partners", nlohmann::json::array()},
               {"registrationLegalDate", "2010-01-15"},
               {"registrationDenialBasis", nullptr},
               {"registrationDenialDate", nullptr},
               {"restorationBasis", nullptr},
               {"restorationDate", nullptr},
               {"removalBasis", nullptr},
               {"removalDate", nullptr},
               {"accountNumbers", {"61109010140000071219812874"}},
               {"hasVirtualAccounts", false}};
  }
  ++request_count_;
  send_json(res, 200,
            {{"result", {{"subject", subject}, {"requestId", "fake-" + std::to_string(request_count_)},
                         {"requestDateTime", "15-05-2025 10:20:30"}}}});
}

}  // namespace fake_lookup
