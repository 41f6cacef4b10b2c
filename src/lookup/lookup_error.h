// The errors of the registry clients, each carrying the message the user sees.
#pragma once
#include <stdexcept>

namespace lookup {

// GUS BIR: login, connection, HTTP and answer failures.
struct GusBirError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The VAT whitelist: a refused request, a service that is down, an unreadable answer.
struct WhitelistError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The largest answer either client reads; a longer one is refused.
inline constexpr size_t MAX_ANSWER_BYTES = 2 * 1024 * 1024;

}  // namespace lookup
