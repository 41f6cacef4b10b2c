// Five ready HTML fragments of one invoice for the list tables and statements: seller, buyer,
// goods, amounts and due date. Every text taken from the XML is HTML-escaped.
#pragma once
#include <string>
#include <string_view>
#include <variant>

#include "invoice/fa_amounts.h"

namespace invoice {

struct SelectedFields {
  std::string sprzedawca;        // name<br>NIP: nip<br>invoice number
  std::string nabywca;           // the same for the buyer
  std::string nazwa_towaru;      // bulleted names of the goods
  std::string wartosc;           // net, VAT and gross lines
  std::string termin_platnosci;  // the first payment term
};

// The error fragment given instead of the fields when the text is not well-formed XML.
inline constexpr const char* SELECTED_FIELDS_ERROR = "<span style=\"color:#c00\">Błąd parsowania XML</span>";

// SelectedFields, or the error fragment (a string) for text that is not well-formed XML.
std::variant<SelectedFields, std::string> xml_to_selected_fields_table(std::string_view xml_data);

std::string html_escape(std::string_view text);

// The wartosc fragment: "Wartość netto: …<br>Kwota VAT: …<br>Wartość brutto: …".
std::string amounts_fragment(const FaAmounts& amounts);

}  // namespace invoice
