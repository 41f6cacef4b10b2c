/*
 * Turns an HTTP error answer of KSeF into the texts and numbers the client reacts to. The body is
 * parsed without exceptions, so one that is not JSON gives a discarded value that fails the type
 * tests and leaves the raw text in use. _parse_ksef_error_payload fills the whole record: the wait
 * from the header, the one-line reason from describe_ksef_error, then message, details and code
 * from the shape it recognises. Only a 429 whose header gave no wait goes on to
 * _extract_rate_limit_info, which works on the message built so far.
 */
#include "ksef/ksef_error_payload.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <nlohmann/json.hpp>
#include <regex>

#include "ksef/ksef_text.h"

namespace ksef {
namespace {

using nlohmann::json;

// Strings come out without quotes, anything else as its JSON dump; get<std::string>() alone would
// throw on a numeric code.
std::string as_text(const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

std::vector<std::string> texts_of(const json& array) {
  std::vector<std::string> out;
  for (const auto& element : array) out.push_back(as_text(element));
  return out;
}

// Takes the first match only: "po 30 sekundach" gives 30, a text without such a phrase gives 0.
int seconds_in(const std::string& text) {
  static const std::regex pattern(R"(\b(?:po|za)\s+(\d+)\s+sekund)", std::regex::icase);
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) return 0;
  const std::string digits = match[1].str();
  long long value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The pattern guarantees digits, so the only possible failure is a number too long for long
  // long; that and anything above INT_MAX become the longest wait instead of wrapping to a small
  // one.
  return error == std::errc() ? static_cast<int>(std::min<long long>(value, INT_MAX)) : INT_MAX;
}

// "[code] description: detail, detail" of one error entry; the field names differ by shape.
std::string entry_text(const json& entry, const char* code_key, const char* description_key) {
  if (!entry.is_object()) return as_text(entry);
  // Each piece is optional and brings its own separator: code 100, description "Opis" and details
  // ["a", "b"] give "[100] Opis: a, b", while without the description the result is "[100]: a, b".
  std::string text;
  if (entry.contains(code_key) && !entry[code_key].is_null()) text = "[" + as_text(entry[code_key]) + "]";
  if (entry.contains(description_key) && !entry[description_key].is_null()) {
    text += (text.empty() ? "" : " ") + as_text(entry[description_key]);
  }
  if (entry.contains("details") && entry["details"].is_array() && !entry["details"].empty()) {
    std::string details;
    for (const auto& d : entry["details"]) details += (details.empty() ? "" : ", ") + as_text(d);
    text += (text.empty() ? "" : ": ") + details;
  }
  return text;
}

std::string entries_text(const json& list, const char* code_key, const char* description_key) {
  std::string text;
  for (const auto& entry : list) {
    std::string one = entry_text(entry, code_key, description_key);
    // An entry without any known field gives no text and is left out, so no stray "; " appears.
    if (!one.empty()) text += (text.empty() ? "" : "; ") + one;
  }
  return text;
}

// The shapes are tried in a fixed order and the first that fits decides. An exception list is
// final even when it yields no text, whereas an empty errors array falls through to the title and
// detail. An empty result tells describe_ksef_error to use the body.
std::string reason_of(const json& parsed) {
  if (!parsed.is_object()) return "";
  if (parsed.contains("exception") && parsed["exception"].is_object()) {
    const json& exception = parsed["exception"];
    if (exception.contains("exceptionDetailList") && exception["exceptionDetailList"].is_array()) {
      return entries_text(exception["exceptionDetailList"], "exceptionCode", "exceptionDescription");
    }
  }
  if (parsed.contains("status") && parsed["status"].is_object()) return entry_text(parsed["status"], "code", "description");
  if (parsed.contains("errors") && parsed["errors"].is_array() && !parsed["errors"].empty()) {
    return entries_text(parsed["errors"], "code", "description");
  }
  // Problem details of 401/403/410: reasonCode (403 only), title and detail.
  auto text_of = [&](const char* key) {
    return parsed.contains(key) && parsed[key].is_string() ? parsed[key].get<std::string>() : std::string();
  };
  std::string text = text_of("title");
  std::string detail = text_of("detail");
  if (!detail.empty()) text += (text.empty() ? "" : ": ") + detail;
  std::string code = text_of("reasonCode");
  if (!code.empty()) text = "[" + code + "]" + (text.empty() ? "" : " ") + text;
  return text;
}

// The text on one line (control characters as spaces), at most `limit` bytes, cut at a
// character boundary.
std::string one_line(const std::string& text, size_t limit) {
  std::string out;
  // The unsigned type matters: with a signed char the bytes of Polish letters would be negative,
  // pass the < 0x20 test and turn into spaces.
  for (unsigned char c : text) out += c < 0x20 || c == 0x7f ? ' ' : static_cast<char>(c);
  if (out.size() <= limit) return out;
  // Steps back while the first dropped byte is a UTF-8 continuation byte: with limit 500 and a
  // two-byte letter at 499 and 500, the cut moves to 499 and the letter goes as a whole. The
  // ellipsis is added on top of the limit.
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  return out.substr(0, cut) + "…";
}

// The whole-number `key` of the list's first object, 0 when it has none.
int first_code(const json& list, const char* key) {
  if (list.empty() || !list.front().is_object()) return 0;
  const json& code = list.front().value(key, json());
  return code.is_number_integer() ? code.get<int>() : 0;
}

}  // namespace

std::string describe_ksef_error(const HttpResponse& response) {
  const std::string body = trim(response.body);
  std::string reason = reason_of(json::parse(body, nullptr, false));
  if (reason.empty()) reason = body.empty() ? "brak opisu" : body;
  return "HTTP " + std::to_string(response.status) + ": " + one_line(reason, 500);
}

int _extract_retry_after_seconds(const HttpResponse& response) {
  std::string value = trim(response.header("retry-after"));
  // std::from_chars accepts a minus but no plus, so "+30" would otherwise be refused.
  if (!value.empty() && value.front() == '+') value.erase(0, 1);
  long long seconds = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // The whole value has to be consumed: "120" passes, while an HTTP date or "1.5" stops early and
  // gives 0.
  if (value.empty() || end != value.data() + value.size()) return 0;
  // On overflow from_chars still moves past all the digits, so such a value gets through the check
  // above; the sign then decides between no wait and the longest one.
  if (error == std::errc::result_out_of_range) return value.front() == '-' ? 0 : INT_MAX;
  if (error != std::errc()) return 0;
  return static_cast<int>(std::clamp<long long>(seconds, 0, INT_MAX));
}

std::pair<std::string, int> _extract_rate_limit_info(const std::string& text) {
  std::string message = trim(text);
  json parsed = json::parse(message, nullptr, false);
  if (parsed.is_array() && !parsed.empty()) {
    message = as_text(parsed.front());
  } else if (parsed.is_object()) {
    const json* details = nullptr;
    if (parsed.contains("status") && parsed["status"].is_object() && parsed["status"].contains("details")) {
      details = &parsed["status"]["details"];
    }
    if (details && details->is_array() && !details->empty()) message = as_text(details->front());
    else if (parsed.contains("message")) message = as_text(parsed["message"]);
    else if (parsed.contains("error")) message = as_text(parsed["error"]);
  }
  // The seconds are sought in the full text, not in the chosen message, so a wait stated in
  // another field of the JSON is still found.
  return {message, seconds_in(text)};
}

KsefParsedError _parse_ksef_error_payload(const HttpResponse& response) {
  KsefParsedError error;
  error.status_code = static_cast<int>(response.status);
  const std::string body = trim(response.body);
  error.message = body;
  error.retry_after = _extract_retry_after_seconds(response);
  error.reason = describe_ksef_error(response);

  json parsed = json::parse(body, nullptr, false);
  if (parsed.is_object()) {
    if (parsed.contains("status") && parsed["status"].is_object()) {
      const json& status = parsed["status"];
      if (status.contains("details") && status["details"].is_array()) error.details = texts_of(status["details"]);
      // Without a usable description the message stays the whole body, and the code is then put in
      // front of that.
      if (status.contains("description") && !status["description"].is_null() && !as_text(status["description"]).empty()) {
        error.message = as_text(status["description"]);
      }
      if (status.contains("code") && !status["code"].is_null()) {
        error.message = "[" + as_text(status["code"]) + "] " + error.message;
      }
    } else if (parsed.contains("exception") && parsed["exception"].is_object()) {
      const json& exception = parsed["exception"];
      if (exception.contains("exceptionDetailList") && exception["exceptionDetailList"].is_array()) {
        // The entries of this list are normally objects, so each detail is the JSON of one entry,
        // not a readable sentence as in reason.
        error.details = texts_of(exception["exceptionDetailList"]);
        error.ksef_code = first_code(exception["exceptionDetailList"], "exceptionCode");
      }
      error.message = "Błąd KSeF: " + (body.empty() ? std::string("brak opisu") : body);
    } else if (parsed.contains("errors") && parsed["errors"].is_array()) {
      // Only the code is taken here; the message remains the raw body, and the readable form is in
      // reason.
      error.ksef_code = first_code(parsed["errors"], "code");
    }
  }

  // The header wins: the text is searched only when it gave 0, which covers a missing, unreadable
  // or zero Retry-After.
  if (error.status_code == 429 && error.retry_after == 0) {
    auto [message, seconds] = _extract_rate_limit_info(error.message);
    if (!message.empty()) error.message = message;
    error.retry_after = seconds;
  }
  return error;
}

}  // namespace ksef
