#include "fake_gus.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>

namespace fake_lookup {
namespace {

constexpr const char* SOAP12 = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* WSA = "http://www.w3.org/2005/08/addressing";
constexpr const char* BIR = "http://CIS/BIR/PUBL/2014/07";
constexpr const char* BIR_DATA = "http://CIS/BIR/PUBL/2014/07/DataContract";
constexpr const char* ACTION_BASE = "http://CIS/BIR/PUBL/2014/07/IUslugaBIRzewnPubl/";
// Stands both in the Content-Type parameter and in the separators of the body; the two must be the
// same for a client to find the part.
constexpr const char* BOUNDARY = "uuid:6b62cda8-95f7-4b8d-8a3e-4c2d8c1c0f1a+id=7";

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// A carriage return becomes a character reference because XML parsers turn a literal CR LF into
// LF, which would change the line ends of the inner document.
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': out += "&#xD;"; break;
      default: out += c;
    }
  }
  return out;
}

// Compares the namespace address and not the prefix, so a client may choose its own prefixes. A
// null node gives false, which lets callers pass on a failed lookup unchecked.
bool named(const xmlNode* node, const char* ns, const char* name) {
  return node && node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
         std::strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0 &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Starts with `node` itself and goes along its siblings, passing over the whitespace text and
// comments that may stand before the element.
const xmlNode* first_element(const xmlNode* node) {
  for (; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE) return node;
  }
  return nullptr;
}

// Looks at direct children only. A null parent gives null, so lookups can be nested and a missing
// step simply ends in empty text.
const xmlNode* child(const xmlNode* parent, const char* ns, const char* name) {
  for (const xmlNode* c = parent ? parent->children : nullptr; c; c = c->next) {
    if (named(c, ns, name)) return c;
  }
  return nullptr;
}

// xmlNodeGetContent returns a copy that the caller owns, hence the xmlFree once it is in the
// string.
std::string text(const xmlNode* node) {
  if (!node) return "";
  xmlChar* content = xmlNodeGetContent(node);
  std::string s = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return s;
}

// The SOAP envelope of an answer, in the MTOM package the real service sends.
void send_mtom(httplib::Response& res, int status, const std::string& action, const std::string& body_xml) {
  const std::string envelope =
      std::string("<s:Envelope xmlns:s=\"") + SOAP12 + "\" xmlns:a=\"" + WSA + "\"><s:Header><a:Action s:mustUnderstand=\"1\">" +
      ACTION_BASE + action + "</a:Action></s:Header><s:Body>" + body_xml + "</s:Body></s:Envelope>";
  res.status = status;
  res.set_content(std::string("\r\n--") + BOUNDARY +
                      "\r\nContent-ID: <http://tempuri.org/0>\r\nContent-Transfer-Encoding: 8bit\r\n"
                      "Content-Type: application/xop+xml;charset=utf-8;type=\"application/soap+xml\"\r\n\r\n" +
                      envelope + "\r\n--" + BOUNDARY + "--\r\n",
                  std::string("multipart/related; type=\"application/xop+xml\"; start=\"<http://tempuri.org/0>\"; "
                              "boundary=\"") + BOUNDARY + "\"; start-info=\"application/soap+xml\"");
}

// The reason is escaped because some callers put text from the request into it.
void send_fault(httplib::Response& res, const std::string& reason) {
  send_mtom(res, 500, "Fault",
            "<s:Fault><s:Code><s:Value>s:Sender</s:Value></s:Code><s:Reason><s:Text xml:lang=\"pl-PL\">" + escape(reason) +
                "</s:Text></s:Reason></s:Fault>");
}

// `value` goes in as it is, so it must already be fit for XML: an escaped document, a session id,
// or true or false.
std::string result_element(const std::string& action, const std::string& value) {
  return "<" + action + "Response xmlns=\"" + BIR + "\"><" + action + "Result>" + value + "</" + action + "Result></" +
         action + "Response>";
}

// The result document, escaped once more to travel as the text of DaneSzukajPodmiotyResult.
std::string dane_document(const std::string& inner) {
  return escape("<root>\r\n  <dane>\r\n" + inner + "  </dane>\r\n</root>");
}

// Escapes the value a first time; dane_document then escapes the whole document. A name "A & B" is
// "A &amp; B" after this step and "A &amp;amp; B" in the envelope, so the client has to decode
// twice.
std::string dane_field(const char* name, const std::string& value) {
  return value.empty() ? std::string("    <") + name + " />\r\n"
                       : std::string("    <") + name + ">" + escape(value) + "</" + name + ">\r\n";
}

// Search errors travel as an ordinary result with status 200, not as a SOAP fault; the client has
// to look for ErrorCode in the document.
std::string error_document(const std::string& code, const std::string& pl, const std::string& en, const std::string& nip) {
  return dane_document(dane_field("ErrorCode", code) + dane_field("ErrorMessagePl", pl) + dane_field("ErrorMessageEn", en) +
                       dane_field("Nip", nip));
}

std::string entity_document(const GusEntity& e) {
  return dane_document(dane_field("Regon", e.regon) + dane_field("Nip", e.nip) + dane_field("StatusNip", "") +
                       dane_field("Nazwa", e.name) + dane_field("Wojewodztwo", "MAZOWIECKIE") +
                       dane_field("Powiat", "m. st. Warszawa") + dane_field("Gmina", "Śródmieście") +
                       dane_field("Miejscowosc", e.town) + dane_field("KodPocztowy", e.postal_code) +
                       dane_field("Ulica", e.street) + dane_field("NrNieruchomosci", e.number) +
                       dane_field("NrLokalu", e.flat) + dane_field("Typ", e.type) + dane_field("SilosID", "6") +
                       dane_field("DataZakonczeniaDzialalnosci", "") + dane_field("MiejscowoscPoczty", e.town));
}

}  // namespace

// The first group of the pattern, prod or test, is what handle reads as the environment. The route
// is registered before the server is started.
FakeGus::FakeGus(int port) {
  server_.Post(R"(/(prod|test)/wsBIR/UslugaBIRzewnPubl\.svc)",
               [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
  start(port);
}

std::string FakeGus::service_url(bool production) const {
  return base_url() + (production ? "/prod" : "/test") + GUS_SERVICE_PATH;
}

void FakeGus::add_production_key(const std::string& key) {
  std::lock_guard lock(mutex_);
  production_keys_.insert(key);
}

// Entities are keyed by NIP, so adding one with a known NIP replaces the earlier one.
void FakeGus::add_entity(const GusEntity& entity) {
  std::lock_guard lock(mutex_);
  entities_[entity.nip] = entity;
}

// Sets the number of coming searches that lose their session; a second call replaces the count and
// does not add to it.
void FakeGus::expire_sessions(int count) {
  std::lock_guard lock(mutex_);
  expiring_searches_ = count;
}

std::vector<GusCall> FakeGus::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

size_t FakeGus::open_sessions() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

void FakeGus::handle(const httplib::Request& req, httplib::Response& res) {
  // A canned answer bypasses all the checks and actions below, so this method neither records the
  // call nor changes a session.
  if (auto canned = take_canned(req)) return send_canned(res, *canned);
  const std::string environment = req.matches[1];

  const std::string content_type = req.get_header_value("Content-Type");
  const size_t action_at = content_type.find("action=\"");
  if (content_type.rfind("application/soap+xml", 0) != 0 || action_at == std::string::npos) {
    res.status = 415;
    res.set_content("Cannot process the message because the content type '" + content_type +
                        "' was not the expected type 'application/soap+xml; charset=utf-8'.",
                    "text/plain");
    return;
  }
  // Skips the 8 characters of `action="`. With no closing quote the length becomes huge and substr
  // takes the rest of the header.
  const size_t action_from = action_at + 8;
  const std::string header_action = content_type.substr(action_from, content_type.find('"', action_from) - action_from);

  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlReadMemory(req.body.data(), static_cast<int>(req.body.size()), nullptr, "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR));
  const xmlNode* envelope = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (!named(envelope, SOAP12, "Envelope")) return send_fault(res, "Oczekiwano koperty SOAP 1.2.");
  const xmlNode* header = child(envelope, SOAP12, "Header");
  const xmlNode* body = child(envelope, SOAP12, "Body");
  const std::string to = text(child(header, WSA, "To"));
  const std::string action_uri = text(child(header, WSA, "Action"));
  if (action_uri != header_action) return send_fault(res, "Akcja nagłówka HTTP i WS-Addressing różnią się.");
  // The address in the envelope must match this server's base address and the requested path
  // exactly, so another spelling of the host gives a fault.
  if (to != base_url() + req.path) return send_fault(res, "AddressFilter mismatch: " + to);
  if (action_uri.rfind(ACTION_BASE, 0) != 0) return send_fault(res, "Nieznana akcja: " + action_uri);
  // The rest of the address is also the expected name of the body element: an action ending in
  // "Zaloguj" needs a Zaloguj element in the BIR namespace.
  const std::string action = action_uri.substr(std::strlen(ACTION_BASE));
  const xmlNode* operation = first_element(body ? body->children : nullptr);
  if (!named(operation, BIR, action.c_str())) return send_fault(res, "Treść nie odpowiada akcji " + action);

  // Taken only after parsing, and held to the end because the branches read and change shared
  // state. Requests refused above never reach the list of calls.
  std::lock_guard lock(mutex_);
  GusCall call{environment, action, req.get_header_value("sid"), "", req.body};
  if (action == "Zaloguj") {
    call.value = text(child(operation, BIR, "pKluczUzytkownika"));
    // The test environment takes just the public test key, production just the keys added
    // beforehand. A refused login still answers 200, with an empty session id.
    const bool accepted = environment == "test" ? call.value == GUS_PUBLIC_TEST_KEY : production_keys_.count(call.value) > 0;
    std::string sid;
    if (accepted) {
      // The counter makes ids differ, and the resize fixes their length at 20. Session 1 gives
      // "s1" and 17 more characters, 19 in all, so one z is added; session 100 gives 21 and loses
      // the last.
      sid = "s" + std::to_string(++next_session_) + "x7k2m9q4w8e3r6t1y";
      sid.resize(20, 'z');
      sessions_.insert(sid);
    }
    calls_.push_back(call);
    return send_mtom(res, 200, "ZalogujResponse", result_element("Zaloguj", sid));
  }
  if (action == "DaneSzukajPodmioty") {
    call.value = text(child(child(operation, BIR, "pParametryWyszukiwania"), BIR_DATA, "Nip"));
    calls_.push_back(call);
    std::string document;
    // The session is removed just before the check below, so this very search gets error 7. After
    // expire_sessions(1) one search fails this way, and a search after a new login works again.
    // Searches without a live session do not use up the count.
    if (expiring_searches_ > 0 && sessions_.count(call.sid)) {
      --expiring_searches_;
      sessions_.erase(call.sid);
    }
    if (!sessions_.count(call.sid)) {
      document = error_document("7", "Brak sesji. Sesja wygasła lub przekazano nieprawidłową wartość nagłówka sid.",
                                "No session. Session expired or invalid value of sid header.", call.value);
    } else if (auto found = entities_.find(call.value); found != entities_.end()) {
      document = entity_document(found->second);
    } else {
      document = error_document("4", "Nie znaleziono podmiotu dla podanych kryteriów wyszukiwania.",
                                "No data found for the specified search criteria.", call.value);
    }
    return send_mtom(res, 200, "DaneSzukajPodmiotyResponse", result_element("DaneSzukajPodmioty", document));
  }
  if (action == "Wyloguj") {
    call.value = text(child(operation, BIR, "pIdentyfikatorSesji"));
    calls_.push_back(call);
    // Ends the session named in the body, not the one in the sid header. A repeated or unknown id
    // removes nothing and answers false.
    const bool ended = sessions_.erase(call.value) > 0;
    return send_mtom(res, 200, "WylogujResponse", result_element("Wyloguj", ended ? "true" : "false"));
  }
  // An unsupported action that passed the checks is still recorded before its fault is sent.
  calls_.push_back(call);
  send_fault(res, "Nieobsługiwana akcja: " + action);
}

}  // namespace fake_lookup
