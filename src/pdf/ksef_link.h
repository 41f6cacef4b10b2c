// The KSeF invoice verification link ("KOD I") that the invoice QR code carries:
// <host>/invoice/<seller NIP>/<issue date DD-MM-YYYY>/<SHA-256 of the XML, Base64URL, no padding>.
#pragma once
#include <string>
#include <string_view>

namespace pdf {

// A text beginning with YYYY-MM-DD gives that date as DD-MM-YYYY; a whole DD-MM-YYYY is kept;
// anything else gives empty text. Surrounding white space is ignored.
std::string ksef_link_date(std::string_view issue_date);

// SHA-256 of the bytes in URL-safe Base64 without "=" padding (43 characters).
std::string ksef_invoice_hash(std::string_view xml_raw);

// The verification service of the KSeF environment whose API base this is: the test and demo
// environments verify their own invoices; anything else (production, a local stand-in) gives
// the production service.
std::string qr_base_url_for_api(std::string_view api_url);

// host: the verification service, with or without "https://", e.g. "https://qr-test.ksef.mf.gov.pl".
// The NIP keeps its digits only; an empty part leaves its path segment empty.
std::string ksef_invoice_link(std::string_view host, std::string_view seller_nip, std::string_view issue_date,
                              std::string_view xml_raw);

}  // namespace pdf
