/*
 * Builds the web address that identifies an invoice from a base address, the seller's number, the
 * issue date and a SHA-256 digest of the raw XML. The base can be derived from the API address
 * first and then passed on as the host; the link function calls the date and digest helpers itself
 * for the last two path segments. No state is kept between calls. Unrecognised dates become empty
 * text, while a failed digest raises PdfError.
 */
#include "pdf/ksef_link.h"

#include <openssl/evp.h>

#include <cctype>

#include "core/base64.h"
#include "pdf/pdf_error.h"

namespace pdf {
namespace {

// Returns a view into the caller's characters, so it must not outlive them. The casts matter
// because std::isspace is undefined for negative char values.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Digits where the pattern has 'd', the character itself elsewhere.
bool matches(std::string_view text, std::string_view pattern) {
  // Longer text is accepted, so this tests the beginning only; a caller that needs an exact length
  // must check it.
  if (text.size() < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    bool digit = std::isdigit(static_cast<unsigned char>(text[i]));
    if (pattern[i] == 'd' ? !digit : text[i] != pattern[i]) return false;
  }
  return true;
}

}  // namespace

std::string qr_base_url_for_api(std::string_view api_url) {
  std::string_view url = trim(api_url);
  // The scheme has to go first, or the colon after it would end the host. The next line then cuts
  // at a port, path, query or fragment.
  if (size_t scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  std::string host(url.substr(0, url.find_first_of("/:?#")));
  // Host names ignore case, so the comparison is made in lower case.
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host == "api-test.ksef.mf.gov.pl") return "https://qr-test.ksef.mf.gov.pl";
  if (host == "api-demo.ksef.mf.gov.pl") return "https://qr-demo.ksef.mf.gov.pl";
  // Hosts other than the two above, an empty one included, end up here.
  return "https://qr.ksef.mf.gov.pl";
}

std::string ksef_link_date(std::string_view issue_date) {
  std::string_view d = trim(issue_date);
  // Turns the date around and ignores what follows it: "2024-05-10T08:00" becomes "10-05-2024".
  // The other form is already in the wanted order and must be exactly 10 characters long.
  if (matches(d, "dddd-dd-dd"))
    return std::string(d.substr(8, 2)) + "-" + std::string(d.substr(5, 2)) + "-" + std::string(d.substr(0, 4));
  if (d.size() == 10 && matches(d, "dd-dd-dddd")) return std::string(d);
  return "";
}

// The digest covers the exact bytes, so the caller must pass the XML as it was received: even
// changed white space gives a different link.
std::string ksef_invoice_hash(std::string_view xml_raw) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(xml_raw.data(), xml_raw.size(), digest, &length, EVP_sha256(), nullptr))
    throw PdfError("Nie można obliczyć skrótu faktury");
  // Takes just the bytes that were written, 32 for SHA-256, and not the whole buffer.
  return core::base64url_encode(std::string_view(reinterpret_cast<const char*>(digest), length), false);
}

std::string ksef_invoice_link(std::string_view host, std::string_view seller_nip, std::string_view issue_date,
                              std::string_view xml_raw) {
  // Slashes at the end are removed so that the path does not start with a double one, and a bare
  // host gets a scheme.
  std::string base(trim(host));
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.find("://") == std::string::npos) base = "https://" + base;
  std::string nip;
  // Keeps the digits alone, so "PL 123-456" becomes "123456".
  for (char c : seller_nip)
    if (std::isdigit(static_cast<unsigned char>(c))) nip += c;
  return base + "/invoice/" + nip + "/" + ksef_link_date(issue_date) + "/" + ksef_invoice_hash(xml_raw);
}

}  // namespace pdf
