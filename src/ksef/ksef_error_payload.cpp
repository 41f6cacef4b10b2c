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

std::string as_text(const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

std::vector<std::string> texts_of(const json& array) {
  std::vector<std::string> out;
  for (const auto& element : array) out.push_back(as_text(element));
  return out;
}

int seconds_in(const std::string& text) {
  static const std::regex pattern(R"(\b(?:po|za)\s+(\d+)\s+sekund)", std::regex::icase);
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) return 0;
  const std::string digits = match[1].str();
  long long value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() ? static_cast<int>(std::min<long long>(value, INT_MAX)) : INT_MAX;
}

}  // namespace

int _extract_retry_after_seconds(const HttpResponse& response) {
  std::string value = trim(response.header("retry-after"));
  if (!value.empty() && value.front() == '+') value.erase(0, 1);
  long long seconds = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (value.empty() || end != value.data() + value.size()) return 0;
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
  return {message, seconds_in(text)};
}

KsefParsedError _parse_ksef_error_payload(const HttpResponse& response) {
  KsefParsedError error;
  error.status_code = static_cast<int>(response.status);
  const std::string body = trim(response.body);
  error.message = body;
  error.retry_after = _extract_retry_after_seconds(response);

  json parsed = json::parse(body, nullptr, false);
  if (parsed.is_object()) {
    if (parsed.contains("status") && parsed["status"].is_object()) {
      const json& status = parsed["status"];
      if (status.contains("details") && status["details"].is_array()) error.details = texts_of(status["details"]);
      if (status.contains("description") && !status["description"].is_null() && !as_text(status["description"]).empty()) {
        error.message = as_text(status["description"]);
      }
      if (status.contains("code") && !status["code"].is_null()) {
        error.message = "[" + as_text(status["code"]) + "] " + error.message;
      }
    } else if (parsed.contains("exception") && parsed["exception"].is_object()) {
      const json& exception = parsed["exception"];
      if (exception.contains("exceptionDetailList") && exception["exceptionDetailList"].is_array()) {
        error.details = texts_of(exception["exceptionDetailList"]);
      }
      error.message = "Błąd KSeF: " + (body.empty() ? std::string("brak opisu") : body);
    }
  }

  if (error.status_code == 429 && error.retry_after == 0) {
    auto [message, seconds] = _extract_rate_limit_info(error.message);
    if (!message.empty()) error.message = message;
    error.retry_after = seconds;
  }
  return error;
}

}  // namespace ksef
