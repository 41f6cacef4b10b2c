/*
 * Builds the details JSON of one stored invoice from two readings of the same XML:
 * InvoiceXmlParser gives the single header values, parse_xml_invoice the line records.
 * invoice_details_answer ends with a 500 when the second reading yields no invoice. Otherwise it
 * builds the header first, because the metadata step may take its values from it. Header totals
 * are summed as decimals and stay text, while line amounts pass through doubles and are rounded
 * last.
 */
#include <charconv>
#include <cmath>
#include <optional>

#include "invoice/number_text.h"
#include "invoice/xml_document.h"
#include "web/routes_invoice_details.h"

namespace web {

namespace {

using nlohmann::json;

json text_or_null(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// The double nearest to the value rounded to `places` decimals; exact binary ties go to even.
double rounded(double value, int places) {
  if (!std::isfinite(value)) return value;
  // The largest double has 309 digits before the point, so 400 characters also hold the sign, the
  // point and the 2 or 4 places asked for here.
  char buffer[400];
  // Writing the digits and reading them back rounds the stored binary value, not the decimal one
  // typed: 2.675 lies slightly below itself in binary and gives 2.67.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, places);
  if (ec != std::errc()) return value;
  double result = value;
  std::from_chars(buffer, end, result);
  return result;
}

double number_or_zero(std::string_view text) { return invoice::parse_number(text).value_or(0.0); }

bool ends_with_w(std::string_view name) { return !name.empty() && name.back() == 'W'; }

// Sum over the children of Fa named prefix* (converted amounts ending in "W" left out) in its
// shortest form with a decimal point (100.0, 23.5); null when there is nothing or it is 0.
json fa_total(const invoice::InvoiceXmlParser& xml, std::string_view prefix) {
  const xmlNode* fa = invoice::find_first(xml.root(), "Fa");
  core::Decimal sum;  // exact: a binary sum would show as 1667.6100000000001
  for (const xmlNode* child : invoice::element_children(fa)) {
    if (!invoice::in_fa3_namespace(child)) continue;
    std::string_view name = invoice::local_name(child);
    // With the prefix "P_14_", P_14_1 is added, while P_13_1 and P_14_1W are passed over.
    if (name.substr(0, prefix.size()) != prefix || ends_with_w(name)) continue;
    sum = invoice::plus_amount(sum, invoice::own_text(child));
  }
  // Amounts that cancel out, such as 100.00 and -100.00, give null just as missing fields do.
  return sum.is_zero() ? json(nullptr) : json(invoice::shortest_decimal_text(sum));
}

}  // namespace

json invoice_details_header(const invoice::InvoiceXmlParser& xml, const std::string& ksef_number) {
  auto text = [&xml](const char* path) { return text_or_null(xml.get_text(path)); };
  // Absent fields become null, except the currency, which falls back to PLN.
  return {
      {"ksef_number", ksef_number},
      {"numer_faktury", text("k:Fa/k:P_2")},
      {"issue_date", text("k:Fa/k:P_1")},
      {"sale_date", text("k:Fa/k:P_6")},
      {"due_date", text("k:Fa/k:Platnosc/k:TerminPlatnosci/k:Termin")},
      {"payment_method", text("k:Fa/k:Platnosc/k:FormaPlatnosci")},
      {"currency", xml.get_text("k:Fa/k:KodWaluty").value_or("PLN")},
      {"buyer_name", text("k:Podmiot2/k:DaneIdentyfikacyjne/k:Nazwa")},
      {"buyer_nip", text("k:Podmiot2/k:DaneIdentyfikacyjne/k:NIP")},
      {"seller_name", text("k:Podmiot1/k:DaneIdentyfikacyjne/k:Nazwa")},
      {"seller_nip", text("k:Podmiot1/k:DaneIdentyfikacyjne/k:NIP")},
      {"total_net", fa_total(xml, "P_13_")},
      {"total_vat", fa_total(xml, "P_14_")},
      {"total_gross", text("k:Fa/k:P_15")},
  };
}

json invoice_details_lines(const std::vector<invoice::LineRecord>& lines) {
  json out = json::array();
  for (const invoice::LineRecord& line : lines) {
    const double quantity = number_or_zero(line.ilosc);
    const double net = number_or_zero(line.wartosc_netto);
    // Dividing the net value by the quantity gives the price after discount: net 100 for 3 pieces
    // is 33.3333 once rounded. A missing, unreadable or zero quantity counts as 0 and cannot
    // divide, so the line's own unit price is used.
    const double unit_price = std::fabs(quantity) > 1e-12 ? net / quantity : number_or_zero(line.cena_jedn);
    out.push_back({
        {"lp", line.lp},
        {"nazwa", line.nazwa},
        {"ilosc", line.ilosc},
        {"jednostka", line.jednostka},
        {"cena_netto_po_rabacie", rounded(unit_price, 4)},
        {"wartosc_netto", rounded(net, 2)},
        {"stawka_vat", line.stawka_vat},
        {"kwota_vat", rounded(number_or_zero(line.kwota_vat), 2)},
        {"wartosc_brutto", rounded(number_or_zero(line.wartosc_brutto), 2)},
        {"rabat", line.rabat},
    });
  }
  return out;
}

DetailsAnswer invoice_details_answer(const std::string& ksef_number, const std::string& xml,
                                     const json& ksef_meta) {
  const invoice::InvoiceXmlParser single_values(xml);
  invoice::InvoiceParseResult parsed = invoice::parse_xml_invoice(xml);
  if (!parsed.invoice) return {500, {{"error", parsed.error}}};
  json header = invoice_details_header(single_values, ksef_number);
  json meta = invoice_details_meta(ksef_meta, ksef_number, header);
  return {200,
          {{"header", std::move(header)},
           {"pozycje", invoice_details_lines(parsed.invoice->pozycje)},
           {"meta", std::move(meta)},
           {"xml", xml}}};
}

}  // namespace web
