/*
 * Reads a few invoice fields with text searches instead of an XML parser, so a document that is
 * not well-formed can still be examined.
 */
#include "fake_invoice_rules.h"

#include <regex>

namespace fake_ksef {
namespace {

// The text of the first element of that local name (any namespace prefix) after `from`.
std::string element_text(const std::string& xml, const std::string& name, size_t from = 0) {
  // The name must be followed directly by ">", so a tag with attributes is not matched.
  const std::regex pattern("<(?:[A-Za-z0-9_]+:)?" + name + ">([^<]*)</");
  std::smatch match;
  const auto begin = xml.begin() + static_cast<std::ptrdiff_t>(std::min(from, xml.size()));
  return std::regex_search(begin, xml.end(), match, pattern) ? match[1].str() : "";
}

}  // namespace

std::string seller_nip(const std::string& xml) {
  // Searched without the leading "<" so that a namespace prefix is accepted; the NIP is the first
  // one after this tag.
  const size_t seller = xml.find("Podmiot1>");
  return seller == std::string::npos ? "" : element_text(xml, "NIP", seller);
}

std::string duplicate_key(const std::string& xml) {
  const std::string nip = seller_nip(xml), kind = element_text(xml, "RodzajFaktury"), number = element_text(xml, "P_2");
  // A partly filled key still counts, for example "|VAT|FV/1".
  if (nip.empty() && kind.empty() && number.empty()) return "";
  return nip + "|" + kind + "|" + number;
}

bool issued_after(const std::string& xml, const std::string& today) {
  const std::string issued = element_text(xml, "P_1");
  // ISO dates of equal length sort as text in date order; the same day gives false.
  return issued.size() == 10 && issued > today;
}

}  // namespace fake_ksef
