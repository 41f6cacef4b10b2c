// The VAT taxpayer whitelist of the Ministry of Finance (JSON API): a company's name, REGON,
// KRS, address and VAT status by NIP, as of a date.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "lookup/lookup_error.h"
#include "lookup/lookup_settings.h"

namespace lookup {

struct WhitelistCompany {
  std::string name;
  std::string regon;
  std::string krs;
  std::string address_line1;  // workingAddress, else residenceAddress
  std::string status_vat;
};

// The subject registered under the NIP (reduced to its digits, which must be ten) on `date`
// (YYYY-MM-DD; today's local date when empty); nullopt when the register has none. Throws
// WhitelistError when the service refuses the request, can't be reached or answers unreadably.
std::optional<WhitelistCompany> _fetch_company_from_mf(std::string_view nip, std::string_view date = "",
                                                       int timeout_seconds = WHITELIST_TIMEOUT);

}  // namespace lookup
