// Reading the invoice fixtures of these tests: the project's own and the official samples.
#pragma once
#include <filesystem>
#include <string>

#include "invoice/parsed_invoice.h"

namespace invoice_test {

std::string fixture_text(const std::string& name);
// Parses tests/fixtures/invoice/<name>; fails the test when it gives an error.
invoice::ParsedInvoice read_fixture(const std::string& name);
std::filesystem::path official_samples_dir();

}  // namespace invoice_test
