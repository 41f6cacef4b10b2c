// A fake GUS BIR 1.1 service on 127.0.0.1: it reads the SOAP 1.2 envelopes with their
// WS-Addressing headers as the real service does (refusing a wrong action, address or content
// type), keeps login sessions (which can be made to expire), and answers in MTOM framing with
// the search result as an escaped <root><dane> document, ErrorCode documents included.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fake_server.h"

namespace fake_lookup {

inline constexpr const char* GUS_PUBLIC_TEST_KEY = "abcde12345abcde12345";
inline constexpr const char* GUS_SERVICE_PATH = "/wsBIR/UslugaBIRzewnPubl.svc";

struct GusEntity {
  std::string nip;
  std::string regon;
  std::string name;
  std::string street;
  std::string number;
  std::string flat;
  std::string postal_code;
  std::string town;
  std::string type = "P";
};

struct GusCall {
  std::string environment;  // "prod" or "test": the first segment of the path
  std::string action;       // Zaloguj, DaneSzukajPodmioty, Wyloguj
  std::string sid;          // the sid header, empty when absent
  std::string value;        // the text of the action's innermost element (key, NIP, session id)
  std::string body;         // the envelope as sent
};

class FakeGus : public FakeServer {
 public:
  // Listens on 127.0.0.1:port (0: a free port). The test service takes the published test key.
  explicit FakeGus(int port = 0);

  // http://127.0.0.1:PORT/prod/wsBIR/UslugaBIRzewnPubl.svc, or /test/... for the test service.
  std::string service_url(bool production) const;

  // A key that logs in to the production service.
  void add_production_key(const std::string& key);
  void add_entity(const GusEntity& entity);
  // The next `count` searches find their session expired (ErrorCode 7) and end it.
  void expire_sessions(int count);
  std::vector<GusCall> calls() const;
  // Sessions logged in and not yet logged out.
  size_t open_sessions() const;

 private:
  void handle(const httplib::Request& req, httplib::Response& res);

  std::set<std::string> production_keys_;
  std::set<std::string> sessions_;
  std::map<std::string, GusEntity> entities_;
  std::vector<GusCall> calls_;
  int expiring_searches_ = 0;
  int next_session_ = 0;
};

}  // namespace fake_lookup
