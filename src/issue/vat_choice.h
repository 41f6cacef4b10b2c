// The VAT rate of an invoice row as the issue form posts it ("23", "8", "zw", "0 WDT", "np II"...)
// and as the draft stores it: a rate in percent with no VAT type, or a VAT type with rate 0.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace issue {

struct VatChoice {
  std::optional<std::string> vat_type;  // "zw", "oo", "np I", "np II", "0 KR", "0 WDT", "0 EX"
  double vat_rate = 0;                  // 23, 22, 8, 7, 5, 4, 3 or 0
};

// The rates the FA(3) document has a place for and the VAT types it writes, read as the
// document builder reads them (any letter case, "_" or "-" for a space, a trailing "%", the
// older "np", "wdt", "eksport"); a type is kept as the document writes it ("np" as "np I").
// nullopt for anything else.
std::optional<VatChoice> recognise_vat(std::string_view posted);

// What the form shows for a stored row: its VAT type as the document writes it, else the
// integer part of its rate.
std::string vat_form_value(const std::optional<std::string>& vat_type, std::optional<double> vat_rate);

}  // namespace issue
