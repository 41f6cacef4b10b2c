// Small FA(3) documents for the invoice details tests.
#pragma once
#include <string>

namespace details_test {

// A document in the FA(3) namespace: `parties` (Podmiot1/Podmiot2 elements) and `fa_body`
// inside Fa.
std::string fa3(const std::string& parties, const std::string& fa_body);

// A two-line EUR invoice FV/1/2026 whose party names hold markup characters.
std::string sample_invoice_xml();

}  // namespace details_test
