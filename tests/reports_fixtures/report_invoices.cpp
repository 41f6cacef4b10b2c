#include "report_invoices.h"

#include "db/connection.h"
#include "db/invoice_store.h"
#include "db/meta_store.h"

namespace reporttest {

namespace {

std::string esc(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

std::string element(const std::string& name, const std::string& text) {
  return "<" + name + ">" + esc(text) + "</" + name + ">";
}

std::string party(const std::string& tag, const std::string& nip, const std::string& name) {
  std::string ids;
  if (!nip.empty()) ids += element("NIP", nip);
  if (!name.empty()) ids += element("Nazwa", name);
  return "<" + tag + "><DaneIdentyfikacyjne>" + ids + "</DaneIdentyfikacyjne></" + tag + ">";
}

}  // namespace

std::string fa3_xml(const FixtureInvoice& inv) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\">";
  xml += "<Naglowek><KodFormularza>FA</KodFormularza></Naglowek>";
  xml += party("Podmiot1", inv.seller_nip, inv.seller_name);
  xml += party("Podmiot2", inv.buyer_nip, inv.buyer_name);
  xml += "<Fa><KodWaluty>PLN</KodWaluty>" + element("P_1", inv.issue_date) + element("P_2", inv.number);
  if (inv.sale_date) xml += element("P_6", *inv.sale_date);
  for (const auto& [name, value] : inv.amounts) xml += element(name, value);
  if (inv.gross) xml += element("P_15", *inv.gross);
  int line = 1;
  for (const std::string& item : inv.items)
    xml += "<FaWiersz><NrWierszaFa>" + std::to_string(line++) + "</NrWierszaFa>" + element("P_7", item) + "</FaWiersz>";
  xml += "<Platnosc><TerminPlatnosci>" + element("Termin", inv.due_date) + "</TerminPlatnosci></Platnosc>";
  return xml + "</Fa></Faktura>";
}

void store_invoice(const std::string& ksef_number, const std::string& tab, const std::string& xml,
                   const std::optional<std::string>& storage_date, int payment_status) {
  db::save_invoice_to_db(ksef_number, xml, tab);
  if (payment_status != 0) db::toggle_payment_status(ksef_number);
  if (storage_date) db::save_faktura_meta(ksef_number, tab, storage_date, nlohmann::json::object());
}

}  // namespace reporttest
