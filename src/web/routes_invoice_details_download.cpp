/*
 * Turns a KSeF number into a download file name and reads the PDF query's technical switch, both
 * as string functions without shared state.
 */
#include <algorithm>
#include <cctype>

#include "core/text.h"
#include "web/routes_invoice_details.h"

namespace web {

namespace {

bool is_safe_name_char(unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; }

// KSeF numbers are about 35 characters; a longer segment is cut so the header stays small.
constexpr size_t MAX_NAME_CHARS = 100;

}  // namespace

std::string xml_download_file_name(std::string_view ksef_number) {
  // substr clamps the length, so a short number passes whole: "12/ab" ends as "FA3_12_ab.xml".
  std::string name(ksef_number.substr(0, MAX_NAME_CHARS));
  std::replace_if(name.begin(), name.end(), [](unsigned char c) { return !is_safe_name_char(c); }, '_');
  return "FA3_" + name + ".xml";
}

bool asks_for_technical_annex(const std::string& technical, const std::string& view) {
  std::string value = core::trim(technical.empty() ? view : technical);
  // The unsigned char parameter keeps bytes above 127 from reaching std::tolower as negative
  // values.
  std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* yes : {"1", "on", "yes", "true", "technical"})
    if (value == yes) return true;
  return false;
}

}  // namespace web
