#include "fa3/fa3_generator.h"

#include "fa3/fa3_checks.h"
#include "fa3/fa3_format.h"
#include "fa3/fa3_sections.h"
#include "fa3/fa3_text.h"

namespace fa3 {

namespace {

// One register entry of the footer: the party's full name with its KRS, REGON and BDO. A party's
// entry needs one of the numbers; a register the user named in the footer fields is written with
// its name alone too.
void write_register(XmlWriter& out, const Fields& draft, const std::string& prefix, const std::string& name_key,
                    bool named_alone = false) {
  const std::string regon = draft.trimmed(prefix + "regon");
  const std::string krs = draft.trimmed(prefix + "krs");
  const std::string bdo = draft.trimmed(prefix + "bdo");
  if (regon.empty() && krs.empty() && bdo.empty() && !(named_alone && draft.given(name_key))) return;
  out.open("Rejestry");
  add_optional(out, "PelnaNazwa", utf8_prefix(draft.trimmed(name_key), 256));
  add_optional(out, "KRS", krs);
  add_optional(out, "REGON", regon);
  add_optional(out, "BDO", utf8_prefix(bdo, 9));
  out.close();
}

bool has_register(const Fields& draft, const std::string& prefix) {
  return draft.given(prefix + "regon") || draft.given(prefix + "krs") || draft.given(prefix + "bdo");
}

// The footer registers of the issue form: the first one named by notes_2, the others by
// invoice_opt__footerrejestr2 and 3, with their numbers under invoice_opt__footerrejestr<n>krs...
struct FooterRegister {
  std::string prefix;
  std::string name_key;
};
const FooterRegister FOOTER_REGISTERS[] = {{"invoice_opt__footerrejestr1", "notes_2"},
                                           {"invoice_opt__footerrejestr2", "invoice_opt__footerrejestr2"},
                                           {"invoice_opt__footerrejestr3", "invoice_opt__footerrejestr3"}};

// The footer texts (Informacje, at most three): the one typed for the footer, then the second
// and third of the issue form.
std::vector<std::string> footer_texts(const Fields& draft) {
  std::vector<std::string> texts;
  const std::string first = draft.given("notes_1") ? draft.trimmed("notes_1") : draft.trimmed("notes");
  if (!first.empty()) texts.push_back(first);
  for (const char* key : {"invoice_opt__footerinformacje2", "invoice_opt__footerinformacje3"})
    if (draft.given(key)) texts.push_back(draft.trimmed(key));
  return texts;
}

}  // namespace

void add_optional(XmlWriter& out, std::string_view name, const std::string& text) {
  if (!text.empty()) out.element(name, text);
}

void write_naglowek(Document& doc) {
  doc.out.open("Naglowek");
  doc.out.open("KodFormularza");
  doc.out.attribute("kodSystemowy", "FA (3)");
  doc.out.attribute("wersjaSchemy", "1-0E");
  doc.out.text("FA");
  doc.out.close();
  doc.out.element("WariantFormularza", "3");
  doc.out.element("DataWytworzeniaFa", doc.now);
  doc.out.element("SystemInfo", "TAVIR-KSEF v1.0");
  doc.out.close();
}

// The footer: the texts the user typed for it, then the registers of the seller and the buyer
// and those named in the footer.
void write_stopka(Document& doc) {
  const Fields& draft = doc.draft;
  const std::vector<std::string> texts = footer_texts(draft);
  bool footer_registers = false;
  for (const auto& r : FOOTER_REGISTERS) footer_registers = footer_registers || has_register(draft, r.prefix) || draft.given(r.name_key);
  if (texts.empty() && !has_register(draft, "seller_") && !has_register(draft, "buyer_") && !footer_registers) return;
  doc.out.open("Stopka");
  for (const auto& text : texts) {
    doc.out.open("Informacje");
    doc.out.element("StopkaFaktury", text);
    doc.out.close();
  }
  write_register(doc.out, draft, "seller_", "seller_name");
  write_register(doc.out, draft, "buyer_", "buyer_name");
  for (const auto& r : FOOTER_REGISTERS) write_register(doc.out, draft, r.prefix, r.name_key, true);
  doc.out.close();
}

FA3Generator::FA3Generator(core::Clock& clock) : clock_(clock) {}

std::string FA3Generator::generate_from_draft(nlohmann::json invoice_data, const std::vector<nlohmann::json>& items_data) {
  if (!invoice_data.is_object()) invoice_data = nlohmann::json::object();
  _validate_invoice_data(invoice_data);
  _validate_items_data(items_data, text_of(invoice_data["invoice_type"]));

  const Fields draft(invoice_data);
  const std::string kind =
      _normalize_invoice_type(draft.given("rodzaj_faktury") ? draft["rodzaj_faktury"] : draft["invoice_type"]);
  std::optional<std::string> exchange_rate;
  if (upper_ascii(draft.trimmed("currency")) != "PLN" && draft.given("exchange_rate"))
    exchange_rate = format_exchange_rate(draft["exchange_rate"]);
  std::vector<RowAmounts> rows;
  for (size_t i = 0; i < items_data.size(); ++i)
    rows.push_back(row_amounts(Fields(items_data[i], "Pozycja " + std::to_string(i + 1)), is_correction_kind(kind)));

  XmlWriter out;
  const auto now = clock_.now();
  Document doc{out,
               draft,
               items_data,
               core::local_time_text(now, "%Y-%m-%d"),
               core::local_time_text(now, "%Y-%m-%dT%H:%M:%S"),
               kind,
               is_correction_kind(kind),
               exchange_rate,
               std::move(rows)};
  out.open("Faktura");
  write_naglowek(doc);
  write_podmiot1(doc);
  write_podmiot2(doc);
  write_podmiot3(doc);
  write_podmiot_upowazniony(doc);
  write_fa(doc);
  write_stopka(doc);
  return out.finish();
}

}  // namespace fa3
