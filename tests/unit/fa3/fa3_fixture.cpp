/*
 * Makes draft and item records in memory, runs them through the FA(3) generator and reads texts
 * back out of the XML. A test takes the plain draft, changes a few keys, adds item records and
 * passes both to one of the two build functions, depending on whether it expects a document or a
 * refusal. An unexpected outcome is recorded as a test failure where it happens, and an empty
 * result lets the test run on. Nothing is shared between calls.
 */
#include "fa3_fixture.h"

#include "fa3/fa3_error.h"
#include "fa3/fa3_generator.h"
#include "invoice/xml_document.h"
#include "support/test_paths.h"

namespace fa3_test {

// The FromDraft tests erase the id, status, time and total keys by name to get the form's shape,
// so a key renamed here must be renamed there too.
json base_draft() {
  return {
      {"id", 1},
      {"nip_seller", SELLER_NIP},
      {"seller_name", "Kowalski i Wspólnicy sp. z o.o."},
      {"seller_address_country", "PL"},
      {"seller_address_line1", "ul. Prosta 1, 00-001 Warszawa"},
      {"seller_address_line2", nullptr},
      {"seller_email", "biuro@kowalski.example"},
      {"seller_phone", "+48221234567"},
      {"invoice_number", "FV/2026/01/0001"},
      {"invoice_type", "FA"},
      {"issue_date", "2026-01-15"},
      {"issue_place", nullptr},
      {"delivery_date", "2026-01-14"},
      {"due_date", "2026-01-29"},
      {"payment_method", "Przelew"},
      {"bank_account", "61 1090 1014 0000 0712 1981 2874"},
      {"currency", "PLN"},
      {"buyer_nip", BUYER_NIP},
      {"buyer_name", "Nowak Handel S.A."},
      {"buyer_address_country", "PL"},
      {"buyer_address_line1", "ul. Krzywa 2, 30-002 Kraków"},
      {"notes", ""},
      {"total_net_amount", 0.0},
      {"total_vat_amount", 0.0},
      {"total_gross_amount", 0.0},
      {"p_16_cash_method", "2"},
      {"p_17_self_billing", "2"},
      {"p_18_reverse_charge", "2"},
      {"p_18a_split_payment", "2"},
      {"p_19_tax_exemption", "2"},
      {"p_22_new_transport", "2"},
      {"p_23_simplified_procedure", "2"},
      {"p_margin_procedure", "2"},
      {"status", "draft"},
      {"created_at", "2026-01-15 10:00:00"},
      {"updated_at", "2026-01-15 10:00:00"},
  };
}

// Quantity 3 at 10.00 with a discount of 10 and rate 23 gives base 30, net 27, VAT 6.21 and gross
// 33.21.
json item(const std::string& description, double quantity, double unit_price, double vat_rate, const json& extra) {
  // The discount is a percentage and must be a JSON number: get<double> throws on a string.
  const double discount = extra.contains("discount") ? extra["discount"].get<double>() : 0.0;
  const std::string type = extra.contains("vat_type") && extra["vat_type"].is_string() ? extra["vat_type"].get<std::string>() : "";
  const double base = quantity * unit_price;
  const double net = base - base * discount / 100;
  // Compared exactly, so another spelling such as "np I" is taxed at the given vat_rate.
  const bool unrated = type == "zw" || type == "np" || type == "oo";
  const double vat = unrated ? 0.0 : net * vat_rate / 100;
  json record = {
      {"id", 1},           {"invoice_id", 1},      {"line_number", 1},       {"description", description},
      {"product_code", ""}, {"gtin", ""},          {"pkwiu", ""},            {"unit", "szt"},
      {"quantity", quantity}, {"unit_price_net", unit_price}, {"unit_price_gross", 0.0}, {"discount", discount},
      {"net_amount", net}, {"gross_amount", net + vat}, {"vat_amount", vat}, {"vat_rate", vat_rate},
      {"vat_type", nullptr}, {"gtu", ""},          {"procedure_code", ""},   {"stan_przed", 0},
  };
  // Left out for a zero quantity, which would divide by zero; otherwise 27 / 3 gives 9.
  if (quantity != 0) record["unit_price_net_effective"] = net / quantity;
  // Copied last, so extra replaces computed values, but amounts derived from a replaced value are
  // not worked out again.
  for (const auto& [key, value] : extra.items()) record[key] = value;
  return record;
}

std::filesystem::path schema_path() { return testsupport::source_dir() / "schemas" / "schemat_fa3.xsd"; }

std::string build(const json& draft, const std::vector<json>& items) {
  // A new clock for each call: the KSeF test compares documents from two separate builds for
  // equality.
  testsupport::FakeClock clock;
  try {
    return fa3::FA3Generator(clock).generate_from_draft(draft, items);
  } catch (const fa3::Fa3Error& e) {
    ADD_FAILURE() << "the builder refused the draft: " << e.what();
    return "";
  }
}

std::string build_error(const json& draft, const std::vector<json>& items) {
  testsupport::FakeClock clock;
  try {
    const std::string xml = fa3::FA3Generator(clock).generate_from_draft(draft, items);
    ADD_FAILURE() << "the builder made a document:\n" << xml;
  } catch (const fa3::Fa3Error& e) {
    return e.what();
  }
  return "";
}

std::vector<std::string> texts_at(const std::string& xml, const std::string& path) {
  auto parsed = invoice::parse_xml_safely(xml);
  if (!parsed.doc) {
    ADD_FAILURE() << "not well-formed: " << parsed.error;
    return {};
  }
  std::vector<std::string> out;
  for (const xmlNode* node : invoice::find_all(xmlDocGetRootElement(parsed.doc.get()), path))
    out.push_back(invoice::own_text(node));
  return out;
}

std::string text_at(const std::string& xml, const std::string& path) {
  const auto all = texts_at(xml, path);
  // The marker tells a missing element from one that is present but empty.
  return all.empty() ? "<none>" : all.front();
}

}  // namespace fa3_test
