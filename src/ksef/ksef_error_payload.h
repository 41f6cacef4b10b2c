// Reading KSeF's error answers: the message shown to the user, KSeF's details, and the wait
// a rate-limited (429) answer asks for, from the Retry-After header or from the message text.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "ksef/http_client.h"

namespace ksef {

struct KsefParsedError {
  int status_code = 0;
  std::string message;
  std::vector<std::string> details;
  int retry_after = 0;  // seconds
  std::string reason;   // KSeF's codes and descriptions on one line, for logs (describe_ksef_error)
  int ksef_code = 0;    // the first exceptionCode (or problem-details error code), 0 when none
};

KsefParsedError _parse_ksef_error_payload(const HttpResponse& response);

// "HTTP <status>: " and KSeF's own codes and descriptions on one line, from whichever error shape
// the answer has (legacy exception list, status object, problem details); the start of the body
// when it is none of them.
std::string describe_ksef_error(const HttpResponse& response);

// Whole seconds of the Retry-After header; 0 when absent, negative or not a whole number.
int _extract_retry_after_seconds(const HttpResponse& response);

// (message, seconds) from a rate-limit text: KSeF's message when the text is JSON, and the
// number of "po N sekundach" / "za N sekund" (0 when there is none).
std::pair<std::string, int> _extract_rate_limit_info(const std::string& text);

}  // namespace ksef
