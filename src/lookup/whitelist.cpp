/*
 * Looks up one company by NIP with a single HTTP request and turns the JSON answer into a
 * WhitelistCompany. The number is checked before anything is sent; then the status, the shape of
 * the body and the subject are checked in that order. Transport failures are rethrown as
 * WhitelistError, while an absent subject is an ordinary result, not an error.
 */
#include "lookup/whitelist.h"

#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/json_text.h"
#include "core/nip.h"
#include "ksef/http_client.h"

namespace lookup {
namespace {

constexpr const char* SERVICE = "Wykaz podatników VAT: ";

// The service's own message of a refused request ({"code": ..., "message": ...}), else a general one.
std::string refusal(const nlohmann::json& body) {
  std::string message = body.is_object() ? core::string_member(body, "message") : std::string();
  return SERVICE + (message.empty() ? std::string("usługa niedostępna") : message);
}

}  // namespace

std::optional<WhitelistCompany> _fetch_company_from_mf(std::string_view nip, std::string_view date,
                                                       int timeout_seconds) {
  const std::string digits = core::nip_digits(nip);
  if (digits.size() != 10) throw WhitelistError("Nieprawidlowy NIP (wymagane 10 cyfr).");
  ksef::HttpRequest request;
  // The settings are read on each call, so a replaced base address takes effect with the next
  // lookup.
  request.url = lookup_settings().whitelist_url + "/api/search/nip/" + digits +
                "?date=" + (date.empty() ? core::local_time_text("%Y-%m-%d") : std::string(date));
  request.headers = {"Accept: application/json"};
  request.timeout_seconds = timeout_seconds;
  request.max_body_bytes = MAX_ANSWER_BYTES;
  ksef::HttpResponse response;
  try {
    response = ksef::HttpClient().perform(request);
  } catch (const ksef::HttpBodyTooLarge&) {
    throw WhitelistError(std::string(SERVICE) + "odpowiedź jest zbyt duża.");
  } catch (const ksef::KsefError& e) {
    throw WhitelistError(std::string(SERVICE) + "brak połączenia (" + e.what() + ").");
  }
  // Parsed before the status is checked, because a refusal's message is in the body. Malformed
  // JSON does not throw here: it gives a discarded value, which is not an object and so ends in
  // the general message or in the unreadable-answer error.
  const nlohmann::json body = nlohmann::json::parse(response.body, nullptr, false);
  if (response.status != 200) throw WhitelistError(refusal(body));
  if (!body.is_object()) throw WhitelistError(std::string(SERVICE) + "nieczytelna odpowiedź.");
  // `body` is const, and operator[] on a const json needs the key to exist, hence contains()
  // first.
  const nlohmann::json& result = body.contains("result") ? body["result"] : nlohmann::json();
  const nlohmann::json subject = result.is_object() && result.contains("subject") ? result["subject"] : nlohmann::json();
  // {"result": {"subject": null}}, an empty subject and a missing one all mean "not registered"; a
  // subject of another type, such as a string, goes on to the error below.
  if (subject.is_null() || (subject.is_object() && subject.empty())) return std::nullopt;
  if (!subject.is_object()) throw WhitelistError(std::string(SERVICE) + "nieczytelna odpowiedź.");
  WhitelistCompany company;
  company.name = core::string_member(subject, "name");
  company.regon = core::string_member(subject, "regon");
  company.krs = core::string_member(subject, "krs");
  company.address_line1 = core::string_member(subject, "workingAddress");
  if (company.address_line1.empty()) company.address_line1 = core::string_member(subject, "residenceAddress");
  company.status_vat = core::string_member(subject, "statusVat");
  return company;
}

}  // namespace lookup
