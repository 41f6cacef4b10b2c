/*
 * Turns a fixture name into raw text or a parsed invoice. read_fixture passes the text to the
 * parser; on an error it records a test failure with the parser's message and returns an empty
 * invoice.
 */
#include "invoice_fixtures.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace invoice_test {

std::string fixture_text(const std::string& name) {
  return testsupport::read_file(testsupport::fixtures_dir() / "invoice" / name);
}

invoice::ParsedInvoice read_fixture(const std::string& name) {
  invoice::InvoiceParseResult result = invoice::parse_xml_invoice(fixture_text(name));
  EXPECT_TRUE(result.invoice.has_value()) << name << ": " << result.error;
  return result.invoice ? std::move(*result.invoice) : invoice::ParsedInvoice{};
}

std::filesystem::path official_samples_dir() { return testsupport::shared_dir() / "fixtures" / "fa3"; }

}  // namespace invoice_test
