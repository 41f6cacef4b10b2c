// The one error type of the KSeF client: carries the Polish message shown to the user, plus
// what callers need to react (HTTP status, the wait KSeF asked for, references of a sent invoice).
#pragma once
#include <stdexcept>
#include <string>

namespace ksef {

class KsefError : public std::runtime_error {
 public:
  explicit KsefError(const std::string& message, int http_status = 0, int retry_after = 0)
      : std::runtime_error(message), http_status(http_status), retry_after(retry_after) {}

  int http_status;  // 0 when no HTTP answer was involved (network error, bad answer)
  int retry_after;  // seconds KSeF asked to wait, 0 when none
  int ksef_code = 0;  // the first exceptionCode of KSeF's 400 answer, 0 when none
  // Set when an invoice was sent but a later step failed, so the caller can follow it up.
  std::string session_reference_number;
  std::string invoice_reference_number;
};

}  // namespace ksef
