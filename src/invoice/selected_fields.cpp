/*
 * Turns invoice XML into small HTML fragments for a table: seller, buyer, goods, amounts and
 * payment term. xml_to_selected_fields_table parses the text once and lets one helper build each
 * fragment, or returns an error text when parsing fails. The helpers work with raw document text
 * and pass it through html_escape at the point where it joins the markup, so each text is escaped
 * exactly once.
 */
#include "invoice/selected_fields.h"

#include <vector>

#include "core/money_text.h"
#include "invoice/number_text.h"
#include "invoice/xml_document.h"

namespace invoice {

namespace {

constexpr const char* LIST_OPEN = "<ul style=\"margin:0;padding-left:18px;\">";

std::string text_at(const xmlNode* root, std::string_view path) {
  return own_text(find_first(root, path));
}

std::string party_fragment(const xmlNode* root, std::string_view podmiot, const std::string& numer) {
  const xmlNode* party = find_first(root, podmiot);
  return html_escape(text_at(party, "DaneIdentyfikacyjne/Nazwa")) + "<br>NIP: " +
         html_escape(text_at(party, "DaneIdentyfikacyjne/NIP")) + "<br>" + html_escape(numer);
}

// Shows at most `count` names and stops earlier when there are fewer; with no names it gives an
// empty list.
std::string bullet_list(const std::vector<std::string>& names, size_t count) {
  std::string out = LIST_OPEN;
  for (size_t i = 0; i < count && i < names.size(); ++i) out += "<li>" + html_escape(names[i]) + "</li>";
  return out + "</ul>";
}

std::string goods_fragment(const xmlNode* root) {
  std::vector<std::string> names;
  // Lines without P_7 are left out, but an empty P_7 still takes a place in the list. The names
  // stay unescaped here.
  for (const xmlNode* wiersz : find_all(root, "Fa/FaWiersz"))
    if (const xmlNode* p7 = find_first(wiersz, "P_7")) names.push_back(own_text(p7));
  // One or two names are shown as they are. With three, the list holds the first two, the tooltip
  // holds all three, and the "(więcej...)" hint is added.
  if (names.size() <= 2) return bullet_list(names, 2);
  std::string tooltip;
  // Joined as raw text and escaped once as a whole below; escaping the names here as well would
  // show entity codes in the tooltip.
  for (const std::string& name : names) tooltip += (tooltip.empty() ? "" : "\n") + name;
  return "<div style=\"display:inline-block;max-width:300px;\" title=\"" + html_escape(tooltip) +
         "\">" + bullet_list(names, 2) +
         "<span style=\"color:#007;cursor:help;text-decoration:underline dotted;\">(więcej...)</span>"
         "</div>";
}

}  // namespace

std::string amounts_fragment(const FaAmounts& amounts) {
  // Both sums start at zero, so an invoice without amounts shows zero and not a blank.
  core::Decimal net, vat;
  for (const std::string& text : amounts.net) net = plus_amount(net, text);
  for (const std::string& text : amounts.vat) vat = plus_amount(vat, text);
  // The amounts the Polish way in the invoice's currency ("1 234,56 zł"); a gross that is no
  // number is shown as written.
  // The currency code comes from the document as written, so it is escaped like any text.
  const auto money = [&amounts](const core::Decimal& value) {
    return html_escape(core::polish_money(value, amounts.currency));
  };
  std::string gross;
  // There are three cases: a number is formatted as money, an empty gross is shown as a zero
  // amount, and other text is escaped and shown unchanged.
  if (const std::optional<core::Decimal> value = parse_decimal(amounts.gross)) gross = money(*value);
  else gross = amounts.gross.empty() ? money(core::Decimal{}) : html_escape(amounts.gross);
  return "Wartość netto: " + money(net) + "<br>Kwota VAT: " + money(vat) + "<br>Wartość brutto: " + gross;
}

// Works character by character, so the & of an inserted entity is not escaped again. Both kinds of
// quote are replaced because the result is also used inside an attribute value. Polish letters in
// UTF-8 pass through unchanged, as their bytes never equal these ASCII characters.
std::string html_escape(std::string_view text) {
  std::string out;
  // A lower bound only: each replacement is longer than the character it stands for, so the string
  // may still grow.
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#x27;"; break;
      default: out += c;
    }
  }
  return out;
}

std::variant<SelectedFields, std::string> xml_to_selected_fields_table(std::string_view xml_data) {
  // Owns the document tree. The node pointers used below point into it, so it has to live until
  // the last fragment is built; the fragments themselves are separate strings.
  const XmlParseResult parsed = parse_xml_safely(xml_data);
  // The explicit std::string selects the error alternative of the variant.
  if (!parsed.doc) return std::string(SELECTED_FIELDS_ERROR);
  const xmlNode* root = xmlDocGetRootElement(parsed.doc.get());
  // Read once, because the invoice number appears in both party fragments.
  const std::string numer = text_at(root, "Fa/P_2");
  SelectedFields f;
  f.sprzedawca = party_fragment(root, "Podmiot1", numer);
  f.nabywca = party_fragment(root, "Podmiot2", numer);
  f.nazwa_towaru = goods_fragment(root);
  f.wartosc = amounts_fragment(read_fa_amounts(root));
  f.termin_platnosci = html_escape(text_at(root, "Fa/Platnosc/TerminPlatnosci/Termin"));
  return f;
}

}  // namespace invoice
