// The invoice rows (FaWiersz) and the amounts the document states for them and their sums.
// Every amount is an exact decimal made from the stored values: a row's net is its quantity
// times its unit price less the discount, rounded once to whole grosze; each P_13_x sums the
// rows' nets at that rate as written, its P_14_x is the VAT of that sum rounded once, and P_15
// is the sum of every P_13_x and P_14_x.
#include <map>

#include "fa3/fa3_error.h"
#include "fa3/fa3_format.h"
#include "fa3/fa3_sections.h"
#include "fa3/fa3_text.h"

namespace fa3 {

namespace {

const core::Decimal ONE_HUNDREDTH = *core::Decimal::parse("0.01");
const core::Decimal ONE_HUNDRED = *core::Decimal::parse("100");

// The order of the summaries in the document; the first four carry VAT.
constexpr const char* SUMMARY_ORDER[] = {"1", "2", "3", "4", "6_1", "6_2", "6_3", "7", "8", "9", "10", "11"};

bool carries_vat(const std::string& suffix) { return suffix.size() == 1 && suffix[0] >= '1' && suffix[0] <= '4'; }

core::Decimal decimal_or_zero(const nlohmann::json& value) { return decimal_of(value).value_or(core::Decimal()); }

// A given amount other than zero; fails for one that is not a number.
bool is_nonzero_amount(const Fields& item, std::string_view key, std::string_view element) {
  if (!item.given(key)) return false;
  const auto amount = decimal_of(item[key]);
  if (!amount) throw Fa3Error(item.message("Nieprawidłowa kwota (" + std::string(element) + "): " + item.text(key)));
  return !amount->is_zero();
}

}  // namespace

RowAmounts row_amounts(const Fields& item, bool correction) {
  RowAmounts row;
  row.vat = vat_code_of(item.record(), item.label());
  row.sign = correction && _is_stan_przed(item.record()) ? -1 : 1;
  const core::Decimal quantity = item.has("quantity") ? decimal_or_zero(item["quantity"]) : *core::Decimal::parse("1");
  const core::Decimal base = quantity * decimal_or_zero(item["unit_price_net"]);
  const core::Decimal discount_rate = decimal_or_zero(item["discount"]);
  const core::Decimal discount = base * discount_rate * ONE_HUNDREDTH;
  const core::Decimal net = base - discount;
  row.net = to_grosze(net);
  if (core::Decimal() < discount_rate && core::Decimal() < to_grosze(discount)) row.discount = to_grosze(discount);
  row.gross = row.vat.rate ? to_grosze(net * (ONE_HUNDRED + *row.vat.rate) * ONE_HUNDREDTH) : row.net;
  return row;
}

std::vector<VatSummary> vat_summaries(const std::vector<RowAmounts>& rows, const std::optional<std::string>& exchange_rate) {
  // Net sums per summary and, within the first four, per rate (23 % and 22 % share P_13_1).
  std::map<std::string, std::map<std::string, std::pair<core::Decimal, core::Decimal>>> sums;
  for (const auto& row : rows) {
    const core::Decimal signed_net = row.sign < 0 ? core::Decimal() - row.net : row.net;
    const core::Decimal rate = row.vat.rate.value_or(core::Decimal());
    auto& entry = sums[row.vat.summary][rate.to_string()];
    entry.first = rate;
    entry.second = entry.second + signed_net;
  }
  const std::optional<core::Decimal> rate_pln = exchange_rate ? core::Decimal::parse(*exchange_rate) : std::nullopt;
  std::vector<VatSummary> out;
  for (const char* suffix : SUMMARY_ORDER) {
    const auto found = sums.find(suffix);
    if (found == sums.end()) continue;
    VatSummary summary{suffix, core::Decimal(), std::nullopt, std::nullopt};
    core::Decimal vat;
    for (const auto& [key, rated] : found->second) {
      summary.net = summary.net + rated.second;
      vat = vat + to_grosze(rated.second * rated.first * ONE_HUNDREDTH);
    }
    if (carries_vat(suffix)) {
      if (summary.net.is_zero() && vat.is_zero()) continue;
      summary.vat = vat;
      if (rate_pln) summary.vat_pln = to_grosze(vat * *rate_pln);
    } else if (summary.net.is_zero()) {
      continue;
    }
    out.push_back(summary);
  }
  return out;
}

core::Decimal total_due(const std::vector<VatSummary>& summaries) {
  core::Decimal total;
  for (const auto& summary : summaries) total = total + summary.net + summary.vat.value_or(core::Decimal());
  return total;
}

void write_fa_rows(Document& doc) {
  for (size_t i = 0; i < doc.items.size(); ++i) {
    const Fields item(doc.items[i], "Pozycja " + std::to_string(i + 1));
    const RowAmounts& row = doc.rows[i];
    XmlWriter& out = doc.out;
    out.open("FaWiersz");
    out.element("NrWierszaFa", item.given("line_number") ? item.trimmed("line_number") : "1");
    out.element("P_7", item.has("description") ? item.text("description") : "Pozycja");
    add_optional(out, "GTIN", item.trimmed("gtin"));
    add_optional(out, "PKWiU", item.trimmed("pkwiu"));
    add_optional(out, "P_8A", item.trimmed("unit"));
    out.element("P_8B", _format_quantity(item["quantity"]));
    out.element("P_9A", format_unit_price(item["unit_price_net"], "P_9A"));
    if (is_nonzero_amount(item, "unit_price_gross", "P_9B"))
      out.element("P_9B", format_unit_price(item["unit_price_gross"], "P_9B"));
    if (row.discount) out.element("P_10", format_amount(*row.discount));
    out.element("P_11", format_amount(row.net));
    if (is_nonzero_amount(item, "gross_amount", "P_11A")) out.element("P_11A", format_amount(row.gross));
    add_optional(out, "P_12", row.vat.p_12);
    add_optional(out, "GTU", item.given("gtu") ? normalize_gtu(item.text("gtu")).value_or("") : "");
    add_optional(out, "Procedura",
                 item.given("procedure_code") ? normalize_procedure(item.text("procedure_code")).value_or("") : "");
    if (doc.exchange_rate) out.element("KursWaluty", *doc.exchange_rate);
    if (_is_stan_przed(item.record())) out.element("StanPrzed", "1");
    out.close();
  }
}

}  // namespace fa3
