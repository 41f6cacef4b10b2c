/*
 * Builds FA(3) invoice XML as plain text from a FixtureInvoice and stores invoices in the database
 * for tests. fa3_xml appends the parts in a fixed order: header, seller, buyer, the Fa body with
 * its lines and payment, then the footer. Variable text goes through element, which escapes it.
 * The full_document flag is passed down to the helpers, which then add their extra elements or
 * return empty text, so the caller can append most results without a check. store_invoice is
 * separate: it takes finished XML and goes through the db functions, so the database must be set
 * up first, as the seeding program does.
 */
#include "report_invoices.h"

#include "db/connection.h"
#include "db/invoice_store.h"
#include "db/meta_store.h"

namespace reporttest {

namespace {

// Works in one pass over the input, so the ampersands it writes are not escaped again. Quotes are
// left alone, which suits element content but not attribute values.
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

// The name is written as given and must already be a valid element name; the text alone is
// escaped.
std::string element(const std::string& name, const std::string& text) {
  return "<" + name + ">" + esc(text) + "</" + name + ">";
}

// The address and contacts a real party carries after its identification, derived from the
// NIP so that each counterparty keeps one address.
std::string party_details(const std::string& nip) {
  // Fixed offsets cut the number up, so a non-empty one needs at least 6 characters or substr
  // throws. For 1234567890 the street number is 12/3, the postal code 45-678, the mail name ends
  // in 7890 and the phone uses 1234567.
  const std::string n = nip.empty() ? "0000000000" : nip;
  return "<Adres><KodKraju>PL</KodKraju>" + element("AdresL1", "ul. Przemysłowa " + n.substr(0, 2) + "/" + n.substr(2, 1)) +
         element("AdresL2", n.substr(3, 2) + "-" + n.substr(5, 3) + " Poznań") + "</Adres><DaneKontaktowe>" +
         element("Email", "biuro" + n.substr(6) + "@example.pl") + element("Telefon", "+48 61 " + n.substr(0, 7)) +
         "</DaneKontaktowe>";
}

// An empty NIP or name leaves its element out instead of writing an empty one. With full set, the
// details are still written for an empty NIP, from ten zeros.
std::string party(const std::string& tag, const std::string& nip, const std::string& name, bool full) {
  std::string ids;
  if (!nip.empty()) ids += element("NIP", nip);
  if (!name.empty()) ids += element("Nazwa", name);
  const std::string details = full ? party_details(nip) + (tag == "Podmiot2" ? "<JST>2</JST><GV>2</GV>" : "") : "";
  return "<" + tag + "><DaneIdentyfikacyjne>" + ids + "</DaneIdentyfikacyjne>" + details + "</" + tag + ">";
}

// The creation time is the issue date with a fixed hour, not the current time, so the same fixture
// gives the same XML on each run.
std::string header(const FixtureInvoice& inv) {
  if (!inv.full_document) return "<Naglowek><KodFormularza>FA</KodFormularza></Naglowek>";
  return "<Naglowek><KodFormularza kodSystemowy=\"FA (3)\" wersjaSchemy=\"1-0E\">FA</KodFormularza>"
         "<WariantFormularza>3</WariantFormularza>" +
         element("DataWytworzeniaFa", inv.issue_date + "T09:30:00Z") + "<SystemInfo>Program księgowy 5.2</SystemInfo></Naglowek>";
}

// Quantity, unit, net price, net value and VAT rate of a line, as every real line has them.
std::string line_details(const FixtureInvoice& inv, int line) {
  if (!inv.full_document) return "";
  return element("P_8A", "szt.") + element("P_8B", std::to_string(line)) + element("P_9A", "100.00") +
         element("P_11", std::to_string(line * 100) + ".00") + element("P_12", "23");
}

std::string annotations_and_kind(const FixtureInvoice& inv) {
  if (!inv.full_document) return "";
  return "<Adnotacje><P_16>2</P_16><P_17>2</P_17><P_18>2</P_18><P_18A>2</P_18A><Zwolnienie><P_19N>1</P_19N></Zwolnienie>"
         "<NoweSrodkiTransportu><P_22N>1</P_22N></NoweSrodkiTransportu><P_23>2</P_23><PMarzy><P_PMarzyN>1</P_PMarzyN>"
         "</PMarzy></Adnotacje><RodzajFaktury>VAT</RodzajFaktury>";
}

std::string payment_details(const FixtureInvoice& inv) {
  if (!inv.full_document) return "";
  return "<FormaPlatnosci>6</FormaPlatnosci><RachunekBankowy>" +
         element("NrRB", "61109010140000071219812874") + element("NazwaBanku", "Bank Polski S.A.") + "</RachunekBankowy>";
}

std::string footer(const FixtureInvoice& inv) {
  if (!inv.full_document) return "";
  return "<Stopka><Informacje><StopkaFaktury>Dziękujemy za terminową płatność.</StopkaFaktury></Informacje>"
         "<Rejestry><KRS>0000123456</KRS><REGON>301234567</REGON></Rejestry></Stopka>";
}

}  // namespace

std::string fa3_xml(const FixtureInvoice& inv) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\">";
  xml += header(inv);
  xml += party("Podmiot1", inv.seller_nip, inv.seller_name, inv.full_document);
  xml += party("Podmiot2", inv.buyer_nip, inv.buyer_name, inv.full_document);
  xml += "<Fa><KodWaluty>PLN</KodWaluty>" + element("P_1", inv.issue_date);
  if (inv.full_document) xml += element("P_1M", "Poznań");
  xml += element("P_2", inv.number);
  // An unset optional leaves the element out; an empty string would write an empty element.
  if (inv.sale_date) xml += element("P_6", *inv.sale_date);
  for (const auto& [name, value] : inv.amounts) xml += element(name, value);
  if (inv.gross) xml += element("P_15", *inv.gross);
  xml += annotations_and_kind(inv);
  // Numbering starts at 1 and follows the order of items; an empty list writes no lines.
  int line = 1;
  for (const std::string& item : inv.items) {
    xml += "<FaWiersz><NrWierszaFa>" + std::to_string(line) + "</NrWierszaFa>" + element("P_7", item) +
           line_details(inv, line) + "</FaWiersz>";
    ++line;
  }
  xml += "<Platnosc><TerminPlatnosci>" + element("Termin", inv.due_date) + "</TerminPlatnosci>" + payment_details(inv) +
         "</Platnosc>";
  return xml + "</Fa>" + footer(inv) + "</Faktura>";
}

void store_invoice(const std::string& ksef_number, const std::string& tab, const std::string& xml,
                   const std::optional<std::string>& storage_date, int payment_status) {
  // The invoice is saved first, since the toggle and the metadata row refer to it by its number.
  db::save_invoice_to_db(ksef_number, xml, tab);
  // Any non-zero status causes one toggle; the value itself is not passed on.
  if (payment_status != 0) db::toggle_payment_status(ksef_number);
  if (storage_date) db::save_faktura_meta(ksef_number, tab, storage_date, nlohmann::json::object());
}

}  // namespace reporttest
