// A fake VAT whitelist on 127.0.0.1: GET /api/search/nip/{nip}?date=YYYY-MM-DD answered with the
// real API's JSON ({"result": {"subject": ..., "requestId", "requestDateTime"}}), 400 with the
// service's {code, message} for a bad NIP or date, and 429 once the scripted quota is spent.
#pragma once
#include <map>
#include <string>

#include "fake_server.h"

namespace fake_lookup {

struct WhitelistSubject {
  std::string nip;
  std::string name;
  std::string regon;
  std::string krs;
  std::string working_address;
  std::string residence_address;
  std::string status_vat = "Czynny";
};

class FakeWhitelist : public FakeServer {
 public:
  explicit FakeWhitelist(int port = 0);

  void add_subject(const WhitelistSubject& subject);
  // After `searches` more searches every search answers 429 (negative: no quota, the default).
  void set_quota(int searches);

 private:
  void handle(const httplib::Request& req, httplib::Response& res);

  std::map<std::string, WhitelistSubject> subjects_;
  int quota_ = -1;
  int request_count_ = 0;
};

}  // namespace fake_lookup
