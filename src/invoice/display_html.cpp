/*
 * Cuts the number after each dash and escapes every piece separately, so the break tags stay
 * markup: "12-AB-3" is handled as "12-", "AB-" and "3".
 */
#include "invoice/display_html.h"

#include "invoice/selected_fields.h"

namespace invoice {

std::string ksef_number_html(std::string_view ksef_number) {
  std::string out;
  size_t start = 0;
  for (size_t dash; (dash = ksef_number.find('-', start)) != std::string_view::npos; start = dash + 1)
    out += html_escape(ksef_number.substr(start, dash + 1 - start)) + "<wbr>";
  return out + html_escape(ksef_number.substr(start));
}

}  // namespace invoice
