// The GUS BIR 1.1 client (the REGON registry of the statistics office): a login with the user's
// key, a search by NIP and a logout, each one SOAP request to the production or test service.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "lookup/lookup_error.h"
#include "lookup/lookup_settings.h"

namespace lookup {

struct GusCompany {
  std::string name;
  std::string regon;
  std::string krs;  // GUS gives none
  std::string address_line1;
  std::string type;  // Typ: "P" legal person, "F" natural person, ...
  std::string source = "GUS";
};

// The company registered under the NIP (reduced to its digits, which must be ten); nullopt when
// GUS has no entity for it. An empty `api_key` means the test key against the test service.
// A search whose session GUS reports expired logs in once more and is tried once again.
// Throws GusBirError on login, connection, HTTP and answer failures.
std::optional<GusCompany> fetch_company_by_nip(std::string_view nip, std::string_view api_key,
                                               bool use_production = false, int timeout_seconds = GUS_TIMEOUT);

// "street number/flat, postal-code town", each part trimmed and left out with its separator
// when empty.
std::string _gus_address(std::string_view street, std::string_view number, std::string_view flat,
                         std::string_view postal_code, std::string_view town);

}  // namespace lookup
