/*
 * Builds the line records and the VAT totals of an invoice. read_lines copies the texts of each
 * Fa/FaWiersz and then lets derive_amounts work out the quantity, net, tax and unit price that the
 * line leaves out. read_vat_totals does not use those lines: it collects the children of Fa by
 * name, forms one group for each known rate and adds up the P_13_ and P_14_ amounts. Line amounts
 * are worked out in doubles, the document totals in decimals.
 */
#include <map>
#include <string>

#include "invoice/labels.h"
#include "invoice/number_text.h"
#include "invoice/reader_sections.h"

namespace invoice {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  // substr cuts at the end of the text, so a text shorter than the prefix simply compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

// The first candidate that is a number, normalised; else empty.
std::string first_number(std::initializer_list<std::string> candidates) {
  for (const std::string& c : candidates)
    if (is_number(c)) return normalised_number(c);
  return {};
}

// Quantity, unit, amounts and unit price of one line, derived from what the line states.
void derive_amounts(const std::string& p8a, const std::string& p8b, const std::string& p9a,
                    const std::string& p9b, const std::string& p11a, const std::string& net_z,
                    const std::string& p11, const std::string& vat, const std::string& vat_z,
                    LineRecord& line) {
  // A document that put the quantity into P_8A still shows it as the quantity.
  if (is_number(p8b)) line.ilosc = p8b;
  else if (is_number(p8a)) line.ilosc = p8a;
  else if (!p8b.empty()) line.ilosc = p8b;
  else if (!p8a.empty()) line.ilosc = p8a;
  else line.ilosc = "1";
  // P_8A is the unit only when it is not a number. With P_8A "5" and P_8B empty, the 5 has become
  // the quantity above and the unit falls back to "szt.".
  line.jednostka = !p8a.empty() && !is_number(p8a) ? p8a : "szt.";

  // A rate text that does not parse as a number counts as 0, so no tax is added or taken out for
  // it.
  const double rate = parse_number(line.stawka_vat).value_or(0.0);
  // The gross comes first, because a missing net is worked out from it below.
  line.wartosc_brutto = first_number({p11a});
  const std::optional<double> gross = parse_number(line.wartosc_brutto);

  line.wartosc_netto = first_number({net_z, p11});
  // Set before the fallbacks fill the field; afterwards a stated net could no longer be told from
  // a derived one. vat_stated follows the same order.
  line.netto_stated = !line.wartosc_netto.empty();
  // Takes the tax out of the gross: 123 at a rate of 23 gives 123 / 1.23 = 100. At rate 0 the net
  // equals the gross.
  if (line.wartosc_netto.empty() && gross)
    line.wartosc_netto = fixed_text(rate > 0 ? *gross / (1 + rate / 100) : *gross);
  if (line.wartosc_netto.empty()) line.wartosc_netto = "0.00";
  // Parsed back from the stored text, so that tax and unit price follow from the net the record
  // shows and not from the intermediate double.
  const double net = parse_number(line.wartosc_netto).value_or(0.0);

  line.kwota_vat = first_number({vat, vat_z});
  line.vat_stated = !line.kwota_vat.empty();
  // With a gross, the tax is the difference, 123 - 100 = 23, so the three amounts agree. Without
  // one it comes from the rate: a net of 200 at 8 gives 16.
  if (line.kwota_vat.empty())
    line.kwota_vat = fixed_text(gross ? *gross - net : net * rate / 100);

  line.p9a = p9a;
  line.p9b = p9b;
  // The quantity can be free text at this point; it then counts as 0, which rules out the division
  // below.
  const double quantity = parse_number(line.ilosc).value_or(0.0);
  // A stated P_9A wins. Otherwise net / quantity is used with four decimals, so 100 for 3 pieces
  // gives 33.3333. P_9B is the fallback when the quantity or the net is zero.
  if (is_number(p9a)) line.cena_jedn = p9a;
  else if (quantity != 0 && net != 0) line.cena_jedn = fixed_text(net / quantity, 4);
  else if (is_number(p9b)) line.cena_jedn = p9b;
  else line.cena_jedn = "0";
}

}  // namespace

std::vector<LineRecord> read_lines(ElementReader& reader, const xmlNode* root) {
  std::vector<LineRecord> out;
  for (const xmlNode* wiersz : reader.walk_all(root, "Fa/FaWiersz")) {
    LineRecord line;
    // Lines are numbered from 1 by their place in the result, not by a number read from the
    // document.
    line.lp = static_cast<int>(out.size()) + 1;
    line.stan_przed = trim(reader.text(wiersz, "StanPrzed")) == "1";
    line.nazwa = reader.text(wiersz, "P_7");
    line.p12 = reader.text(wiersz, "P_12");
    // p12 keeps the rate as written, even when empty, while stawka_vat gets "0" in its place. It
    // must be set before derive_amounts, which parses it.
    line.stawka_vat = line.p12.empty() ? "0" : line.p12;
    line.rabat = reader.text(wiersz, "P_10");
    line.data_dostawy = reader.text(wiersz, "P_6A");
    line.indeks = reader.text(wiersz, "Indeks");
    line.gtin = reader.text(wiersz, "GTIN");
    line.pkwiu = reader.text(wiersz, "PKWiU");
    line.cn = reader.text(wiersz, "CN");
    line.pkob = reader.text(wiersz, "PKOB");
    line.kwota_akcyzy = reader.text(wiersz, "KwotaAkcyzy");
    line.gtu = reader.text(wiersz, "GTU");
    line.procedura = reader.text(wiersz, "Procedura");
    line.kurs_waluty = reader.text(wiersz, "KursWaluty");
    line.p12_xii = reader.text(wiersz, "P_12_XII");
    line.p12_zal_15 = reader.text(wiersz, "P_12_Zal_15");
    line.uu_id = reader.text(wiersz, "UU_ID");
    derive_amounts(reader.text(wiersz, "P_8A"), reader.text(wiersz, "P_8B"),
                   reader.text(wiersz, "P_9A"), reader.text(wiersz, "P_9B"),
                   reader.text(wiersz, "P_11A"), reader.text(wiersz, "P_11NettoZ"),
                   reader.text(wiersz, "P_11"), reader.text(wiersz, "P_11Vat"),
                   reader.text(wiersz, "P_11VatZ"), line);
    out.push_back(std::move(line));
  }
  return out;
}

void read_vat_totals(ElementReader& reader, const xmlNode* root, ParsedInvoice& out) {
  // Fa is searched without the reader here, so the fields used below have to be marked by hand.
  const xmlNode* fa = find_first(root, "Fa");
  std::map<std::string, std::string, std::less<>> values;
  for (const xmlNode* child : element_children(fa)) {
    if (!in_fa3_namespace(child)) continue;
    const std::string_view name = local_name(child);
    // Marked before the text is looked at, so an empty amount field counts as read too. Other
    // children of Fa also land in the map but are left unmarked.
    if (starts_with(name, "P_13_") || starts_with(name, "P_14_")) reader.mark(child);
    std::string value = trim(own_text(child));
    // One value is held for each name: a later non-empty child of the same name replaces the
    // earlier one.
    if (!value.empty()) values[std::string(name)] = std::move(value);
  }
  const auto value_of = [&](const std::string& name) {
    const auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  };

  for (const VatRateGroup& group : VAT_RATE_GROUPS) {
    const std::string suffix(group.suffix);
    // The names are put together from the suffix: a suffix "1" looks up P_13_1, P_14_1 and
    // P_14_1W.
    VatGroup g{std::string(group.label), value_of("P_13_" + suffix), value_of("P_14_" + suffix),
               value_of("P_14_" + suffix + "W")};
    // A group needs a net or a tax amount; a W amount alone does not create one. The groups come
    // out in the order of VAT_RATE_GROUPS.
    if (!g.netto.empty() || !g.vat.empty()) out.vat_stawki.push_back(std::move(g));
  }

  // Exact decimal sums: binary fractions would show through in the printed totals.
  core::Decimal net, vat;
  // Goes over the collected fields and not over the groups, so an amount whose suffix is not in
  // VAT_RATE_GROUPS still counts. Names ending in W are left out of the tax sum: P_14_1 of 23 and
  // P_14_1W of 98 add 23.
  for (const auto& [name, value] : values) {
    if (starts_with(name, "P_13_")) net = plus_amount(net, value);
    else if (starts_with(name, "P_14_") && name.back() != 'W') vat = plus_amount(vat, value);
  }
  const std::optional<core::Decimal> gross = parse_decimal(reader.text(root, "Fa/P_15", "0"));
  out.sumy.netto = net.to_fixed(2);
  out.sumy.vat = vat.to_fixed(2);
  // Net plus tax replaces the gross only when the P_15 text does not parse as a number: 100.00 and
  // 23.00 then give 123.00.
  out.sumy.brutto = gross ? gross->to_fixed(2) : plus_amount(net, vat.to_string()).to_fixed(2);
}

}  // namespace invoice
