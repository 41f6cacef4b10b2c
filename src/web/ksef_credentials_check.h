// The checks of the KSeF settings form: the NIP and the shape of a KSeF token.
#pragma once
#include <string>

namespace web {

// The message of the first failing check of the (already trimmed) NIP and token, or empty
// text when both pass. The NIP inside the token is not compared with the NIP field.
std::string ksef_credentials_problem(const std::string& nip, const std::string& token);

// The NIP as a user types or pastes it ("123-456-78-90", "123 456 78 90"): trimmed, with the
// dashes and spaces between its digits dropped. Anything else is left for the checks to refuse.
std::string typed_nip_digits(const std::string& typed);

}  // namespace web
