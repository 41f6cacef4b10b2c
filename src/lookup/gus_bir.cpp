/*
 * Finds a company by its NIP within one short GUS session. fetch_company_by_nip logs in, searches
 * and leaves the logout to SessionGuard, and each of these requests goes through call, which posts
 * a SOAP envelope and gives back the parsed answer. The session id from login must accompany the
 * search and the logout as a header. Search carries the outcome back, so that an expired session
 * can be told apart from a company that GUS doesn't know.
 */
#include "lookup/gus_bir.h"

#include <vector>

#include "core/nip.h"
#include "core/text.h"
#include "ksef/http_client.h"
#include "lookup/gus_soap.h"

namespace lookup {
namespace {

// ErrorCode of a result document whose session has expired or was never valid.
constexpr const char* SESSION_ERROR_CODE = "7";

struct GusService {
  ksef::HttpClient http;
  std::string address;
  int timeout_seconds;
};

// The value goes into the innermost element of body_path. An empty sid leaves the session header
// out, which is how login calls it. HTTP client errors and statuses other than 200 leave as
// GusBirError.
invoice::XmlDocPtr call(GusService& gus, const char* action, const std::vector<std::string>& body_path,
                        std::string_view value, const std::string& sid) {
  const std::string action_uri = std::string(GUS_ACTION_BASE) + "/" + action;
  ksef::HttpRequest request;
  request.method = "POST";
  request.url = gus.address;
  request.timeout_seconds = gus.timeout_seconds;
  request.max_body_bytes = MAX_ANSWER_BYTES;
  request.headers = {"Content-Type: application/soap+xml; charset=utf-8; action=\"" + action_uri + "\""};
  if (!sid.empty()) request.headers.push_back("sid: " + sid);
  request.body = _gus_envelope(gus.address, action_uri, body_path, value);
  ksef::HttpResponse response;
  try {
    response = gus.http.perform(request);
  } catch (const ksef::HttpBodyTooLarge&) {
    throw GusBirError("Odpowiedz GUS jest zbyt duza.");
  } catch (const ksef::KsefError& e) {
    throw GusBirError(std::string("Brak polaczenia z GUS: ") + e.what());
  }
  if (response.status != 200) throw GusBirError("GUS odpowiedzial kodem HTTP " + std::to_string(response.status));
  return _parse_gus_answer(response.header("content-type"), response.body);
}

// A missing element and an empty one both give an empty string; login treats that as a failure,
// search as no company found.
std::string result_text(const invoice::XmlDocPtr& doc, std::string_view element) {
  return _first_text(xmlDocGetRootElement(doc.get()), element).value_or("");
}

// The session id goes back to GUS in an HTTP header, so it may hold visible ASCII only.
bool is_header_safe(const std::string& sid) {
  for (unsigned char c : sid) {
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return true;
}

std::string login(GusService& gus, const std::string& key) {
  auto answer = call(gus, "Zaloguj", {"ns:Zaloguj", "ns:pKluczUzytkownika"}, key, "");
  std::string sid = core::trim(result_text(answer, "ZalogujResult"));
  if (sid.empty()) throw GusBirError("Logowanie do GUS nie powiodlo sie (nieprawidlowy klucz API?).");
  if (!is_header_safe(sid)) throw GusBirError("Nieczytelna odpowiedz GUS: nieprawidlowy identyfikator sesji.");
  return sid;
}

// The session id is sent twice, as the element to log out and as the session header. The answer is
// not used.
void logout(GusService& gus, const std::string& sid) {
  call(gus, "Wyloguj", {"ns:Wyloguj", "ns:pIdentyfikatorSesji"}, sid, sid);
}

// Logs the session out when the lookup ends, however it ends; a failing logout is ignored.
struct SessionGuard {
  GusService& gus;
  std::string sid;
  void end() {
    // An empty id means there is nothing to log out, so end can be called by hand and again by the
    // destructor.
    if (sid.empty()) return;
    try {
      logout(gus, sid);
    } catch (const std::exception&) {
    }
    // Cleared even when the logout failed. If the following login throws, the destructor then
    // doesn't try the old session again.
    sid.clear();
  }
  // Runs during stack unwinding too, where an exception leaving a destructor would terminate the
  // program; that is why end swallows logout errors.
  ~SessionGuard() { end(); }
};

// Has three outcomes: session_expired with GUS's message, a company, or neither, which means that
// no entity was found.
struct Search {
  bool session_expired = false;
  std::string session_message;
  std::optional<GusCompany> company;
};

std::string text_of(const xmlNode* dane, std::string_view name) {
  return core::trim(_first_text(dane, name).value_or(""));
}

Search search(GusService& gus, const std::string& sid, const std::string& nip) {
  auto answer = call(gus, "DaneSzukajPodmioty", {"ns:DaneSzukajPodmioty", "ns:pParametryWyszukiwania", "dc:Nip"}, nip, sid);
  // The result is an XML document sent as escaped text; the parser has unescaped it once
  // already, so it is parsed as it stands (unescaping again would break names with "&").
  const std::string result = result_text(answer, "DaneSzukajPodmiotyResult");
  Search found;
  if (core::trim(result).empty()) return found;
  invoice::XmlParseResult inner = invoice::parse_xml_safely(result);
  if (!inner.doc) throw GusBirError("Nieczytelna odpowiedz GUS: " + inner.error);
  const xmlNode* root = xmlDocGetRootElement(inner.doc.get());
  // GUS answers "no entity" and session faults with a document holding ErrorCode.
  if (auto code = _first_text(root, "ErrorCode")) {
    if (core::trim(*code) == SESSION_ERROR_CODE) {
      found.session_expired = true;
      found.session_message = text_of(root, "ErrorMessagePl");
    }
    return found;
  }
  const xmlNode* dane = _find_element(root, "dane");
  // Without a dane element the fields are looked up from the root. Fields that are absent become
  // empty strings.
  if (dane == nullptr) dane = root;
  GusCompany company;
  company.name = text_of(dane, "Nazwa");
  company.regon = text_of(dane, "Regon");
  company.type = text_of(dane, "Typ");
  company.address_line1 = _gus_address(text_of(dane, "Ulica"), text_of(dane, "NrNieruchomosci"), text_of(dane, "NrLokalu"),
                                       text_of(dane, "KodPocztowy"), text_of(dane, "Miejscowosc"));
  found.company = company;
  return found;
}

// The separator is added only between two non-empty texts, so an address never starts or ends with
// one.
void join(std::string& text, std::string_view separator, const std::string& part) {
  if (part.empty()) return;
  if (!text.empty()) text += separator;
  text += part;
}

}  // namespace

std::string _gus_address(std::string_view street, std::string_view number, std::string_view flat,
                         std::string_view postal_code, std::string_view town) {
  std::string building = core::trim(number);
  const std::string flat_number = core::trim(flat);
  // Number 12 with flat 5 gives "12/5"; a flat without a building number stands alone as "5".
  if (!flat_number.empty()) building = building.empty() ? flat_number : building + "/" + flat_number;
  std::string street_part = core::trim(street);
  join(street_part, " ", building);
  std::string town_part = core::trim(postal_code);
  join(town_part, " ", core::trim(town));
  std::string address = street_part;
  join(address, ", ", town_part);
  return address;
}

std::optional<GusCompany> fetch_company_by_nip(std::string_view nip, std::string_view api_key, bool use_production,
                                               int timeout_seconds) {
  const std::string digits = core::nip_digits(nip);
  // Only the count of digits is checked here, not the check digit.
  if (digits.size() != 10) throw GusBirError("Nieprawidlowy NIP (wymagane 10 cyfr).");
  const LookupSettings settings = lookup_settings();
  std::string key = core::trim(api_key);
  std::string address = use_production ? settings.gus_url : settings.gus_test_url;
  // A blank key overrides use_production, because key and address have to belong to the same
  // service.
  if (key.empty()) {
    // The published test key is accepted by the test service only.
    key = settings.gus_test_key;
    address = settings.gus_test_url;
  }
  GusService gus{ksef::HttpClient(), address, timeout_seconds};
  // gus is declared first so that it outlives the guard, whose destructor still sends the logout
  // through it. If this first login throws, the guard never exists and no logout is sent.
  SessionGuard session{gus, login(gus, key)};
  Search found = search(gus, session.sid, digits);
  if (found.session_expired) {
    // The old session is ended before the new id is stored, otherwise the guard would lose track
    // of it. A second expiry throws, so there is at most one retry.
    session.end();
    session.sid = login(gus, key);
    found = search(gus, session.sid, digits);
    if (found.session_expired) {
      throw GusBirError("Sesja GUS wygasla" + (found.session_message.empty() ? "." : ": " + found.session_message));
    }
  }
  return found.company;
}

}  // namespace lookup
