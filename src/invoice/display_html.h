// Pieces of HTML that every page writes the same way for invoice values.
#pragma once
#include <string>
#include <string_view>

namespace invoice {

// The KSeF number escaped, with a break opportunity (<wbr>) after each dash: the number wraps
// only there, never inside its parts.
std::string ksef_number_html(std::string_view ksef_number);

}  // namespace invoice
