/*
 * Carries an invoice between the issue form and the draft store, in both directions. On the way
 * in, draft_save_of collects the fields, turns the posted rows into items, and has
 * reconcile_totals compute the totals from those items, so the posted totals serve only for
 * warnings. On the way back, the two prefill functions undo the renaming: delivery_date fills
 * sales_date, notes fills notes_1, and the item keys become row keys again. A key renamed in one
 * direction must be renamed in the other, or an edited draft loses that value.
 */
#include "issue/issue_draft.h"

#include <algorithm>
#include <set>

#include "core/decimal.h"
#include "core/text.h"
#include "fa3/fa3_format.h"
#include "fa3/fa3_sections.h"
#include "fa3/fa3_text.h"
#include "issue/vat_choice.h"

namespace issue {
namespace {

using nlohmann::json;

// Posted names that never become payload values of their own: the nine draft fields (written
// as such), the control fields of the page, the repeating blocks' raw data and the numbered
// contacts, dates and footer fields that are gathered under other keys.
const std::set<std::string, std::less<>> SKIPPED = {
    "advance_invoices_data", "buyer_email_1",   "buyer_email_2",    "buyer_email_3",      "buyer_name",
    "buyer_nip",             "buyer_phone_1",   "buyer_phone_2",    "buyer_phone_3",      "charges_data",
    "charges_sum",           "csrf_token",      "currency",         "deductions_data",    "deductions_sum",
    "delivery_date_alt",     "due_date",        "edit_draft_id",    "invoice_type",       "issue_date",
    "issue_invoice_csrf_token", "items_data",   "nip_seller",       "notes",              "notes_1",
    "order_items_data",      "order_total_value", "partial_advances_data", "sales_date",  "seller_address_line1",
    "seller_email_1",        "seller_email_2",  "seller_email_3",   "seller_name",        "seller_phone_1",
    "seller_phone_2",        "seller_phone_3",  "template_id",      "third_email_1",      "third_email_2",
    "third_email_3",         "third_phone_1",   "third_phone_2",    "third_phone_3"};

// A name that was not posted reads as empty text, so callers treat absent and blank alike.
std::string value_of(const PostedForm& form, const std::string& name) {
  const auto it = form.find(name);
  return it == form.end() ? "" : it->second;
}

// The non-empty ones of name_1 ... name_3 in order, under name, name_2 and name_3: every contact
// the user typed reaches the document (up to three per party).
void gather_contacts(const PostedForm& form, const std::string& prefix, json& fields) {
  for (const char* kind : {"_email", "_phone"}) {
    std::vector<std::string> given;
    for (int i = 1; i <= 3; ++i) {
      std::string value = core::trim(value_of(form, prefix + kind + "_" + std::to_string(i)));
      if (!value.empty()) given.push_back(std::move(value));
    }
    // Gaps close up: with buyer_email_1 blank and the other two filled, the second is stored as
    // buyer_email and the third as buyer_email_2.
    for (size_t i = 0; i < given.size(); ++i)
      fields[prefix + kind + (i == 0 ? "" : "_" + std::to_string(i + 1))] = given[i];
  }
}

// Text the parser refuses counts as 0, so a bad quantity or price does not stop the draft from
// being built.
double number_of(const std::string& text) {
  return core::parse_decimal_number(core::trim(text)).value_or(0.0);
}

// Serves posted rows and stored items alike; a row that is no object, or lacks the key, gives
// empty text.
std::string text_at(const json& row, const char* key) {
  if (!row.is_object()) return "";
  const auto it = row.find(key);
  return it == row.end() ? "" : fa3::text_of(*it);
}

// Kept as a decimal, unlike number_of, because these amounts are added up and compared to the
// grosz; refused text counts as zero.
core::Decimal decimal_of_text(const std::string& text) {
  return core::Decimal::parse(core::trim(text)).value_or(core::Decimal());
}

// A half goes up: 2.345 becomes "2.35".
std::string two_places(const core::Decimal& value) { return value.to_fixed(2, core::Rounding::half_up); }

}  // namespace

std::vector<json> draft_items_of(const json& rows) {
  std::vector<json> items;
  if (!rows.is_array()) return items;
  for (const auto& row : rows) {
    const std::string name = core::trim(text_at(row, "name"));
    // The name alone decides: a row with a price but a blank name is dropped, and the later items
    // move up one place.
    if (name.empty()) continue;
    // Text that recognise_vat does not know is stored as 23 % with no type, the same value
    // vat_form_value shows for a row with neither type nor rate.
    const VatChoice vat = recognise_vat(text_at(row, "vat")).value_or(VatChoice{std::nullopt, 23});
    const std::string unit = core::trim(text_at(row, "unit"));
    // vat_type is null for a percentage rate, and _build_draft_prefill_items relies on that to
    // show the rate instead of the type.
    json item = {{"description", name},
                 {"quantity", number_of(text_at(row, "quantity"))},
                 {"unit_price_net", number_of(text_at(row, "price"))},
                 {"discount", number_of(text_at(row, "discount"))},
                 {"unit", unit.empty() ? "szt" : unit},
                 {"vat_rate", vat.vat_rate},
                 {"vat_type", vat.vat_type ? json(*vat.vat_type) : json()},
                 {"gtu", core::trim(text_at(row, "gtu"))},
                 {"pkwiu", core::trim(text_at(row, "pkwiu"))},
                 {"procedure_code", core::trim(text_at(row, "procedure"))},
                 {"stan_przed", text_at(row, "stanPrzed")}};
    items.push_back(std::move(item));
  }
  return items;
}

// The order of the writes matters: fixed values first, then those the model offers, and the
// computed totals last, so that they replace a posted total of the same name.
db::DraftSave draft_save_of(const IssueFormCheck& checked, const FormModel& model, std::optional<std::int64_t> edit_id,
                            std::optional<std::int64_t> template_id) {
  const PostedForm& form = checked.form;
  json fields = json::object();
  fields["nip_seller"] = value_of(form, "nip_seller");
  fields["seller_name"] = value_of(form, "seller_name");
  fields["seller_address_line1"] = value_of(form, "seller_address_line1");
  fields["invoice_type"] = value_of(form, "invoice_type");
  fields["issue_date"] = core::trim(value_of(form, "issue_date"));
  // An empty due date stays empty: the invoice states no payment term rather than a wrong one.
  fields["due_date"] = core::trim(value_of(form, "due_date"));
  const std::string currency = core::trim(value_of(form, "currency"));
  fields["currency"] = currency.empty() ? "PLN" : currency;
  fields["buyer_nip"] = core::trim(value_of(form, "buyer_nip"));
  fields["buyer_name"] = core::trim(value_of(form, "buyer_name"));
  fields["invoice_number"] = value_of(form, "invoice_number");

  // Only the values of fields the form offers: a posted name outside the model (a stale page, or
  // a forged "ksef_send_status") never reaches the draft.
  for (const auto& name : form_names(model)) {
    if (SKIPPED.contains(name)) continue;
    const std::string value = value_of(form, name);
    // Trimming only decides whether the value is blank; what is stored keeps the spaces the user
    // typed.
    if (!core::trim(value).empty()) fields[name] = value;
  }
  for (const char* party : {"seller", "buyer", "third"}) gather_contacts(form, party, fields);
  const std::string sales_date = core::trim(value_of(form, "sales_date"));
  // Stored under the document's key; _build_draft_prefill copies it back to sales_date for
  // editing.
  if (!sales_date.empty()) fields["delivery_date"] = sales_date;
  // The footer text; notes_2 names the first register (Rejestry), so it keeps a key of its own.
  const std::string notes = core::trim(value_of(form, "notes_1"));
  if (!notes.empty()) fields["notes"] = notes;

  // A block gets a key only when it has content, so one the user emptied leaves nothing behind in
  // the fields. The order is tested for null instead, and the sums for being set.
  if (!checked.charges.empty()) fields["charges"] = checked.charges;
  if (!checked.deductions.empty()) fields["deductions"] = checked.deductions;
  if (checked.charges_sum) fields["charges_sum"] = *checked.charges_sum;
  if (checked.deductions_sum) fields["deductions_sum"] = *checked.deductions_sum;
  if (!checked.order.is_null()) fields["order"] = checked.order;
  if (!checked.advance_invoices.empty()) fields["advance_invoices"] = checked.advance_invoices;
  if (!checked.partial_advances.empty()) fields["partial_advances"] = checked.partial_advances;

  db::DraftSave save;
  save.draft_id = edit_id;
  save.template_id = template_id;
  // The items come before the totals because these are computed from the items, not from the
  // posted rows; a nameless row therefore adds nothing to them. The warnings are not part of the
  // save.
  save.items = draft_items_of(checked.items);
  const ReconciledTotals totals = reconcile_totals(checked, save.items);
  fields["invoice_total"] = totals.invoice_total;
  fields["amount_pln"] = totals.amount_pln;
  fields["amount_due"] = totals.amount_due;
  // Both texts were written by two_places, so the parse is dereferenced without a test.
  const core::Decimal gross = *core::Decimal::parse(totals.invoice_total);
  const core::Decimal net = *core::Decimal::parse(totals.amount_pln);
  // VAT is the difference of the two rounded totals, so net and VAT add up to gross: 123.00 and
  // 100.00 give 23.00. The conversion to double comes after the subtraction.
  save.totals = db::DraftTotals{net.to_double(), (gross - net).to_double(), gross.to_double()};
  save.fields = std::move(fields);
  return save;
}

// Expects the items draft_items_of made of the same form; the invoice type is read from the form
// because it changes how the row amounts are computed.
ReconciledTotals reconcile_totals(const IssueFormCheck& checked, const std::vector<json>& items) {
  // The rows' amounts as the document states them (the builder's own computation), so the
  // totals kept with the draft are the ones the invoice shows.
  const bool correction = fa3::is_correction_kind(fa3::_normalize_invoice_type(value_of(checked.form, "invoice_type")));
  std::vector<fa3::RowAmounts> rows;
  for (size_t i = 0; i < items.size(); ++i) {
    const fa3::Fields item(items[i], "Pozycja " + std::to_string(i + 1));
    rows.push_back(fa3::row_amounts(item, correction));
  }
  const auto summaries = fa3::vat_summaries(rows, std::nullopt);
  core::Decimal net;
  // The net is added up from the summaries that total_due also takes, so net and gross rest on the
  // same figures.
  for (const auto& summary : summaries) net = net + summary.net;
  const core::Decimal gross = fa3::total_due(summaries);
  core::Decimal charges, deductions;
  // Each charge and deduction must carry its amount as text; a missing or non-text amount throws
  // or is undefined here, while text that is no number counts as zero.
  for (const auto& c : checked.charges) charges = charges + decimal_of_text(c["amount"].get<std::string>());
  for (const auto& d : checked.deductions) deductions = deductions + decimal_of_text(d["amount"].get<std::string>());
  // Each sum is rounded once, after adding: charges of 10.004 and 10.004 make 20.01, not 20.00.
  // With a gross of 123.00 and deductions of 5.00 the amount due is 138.01.
  const core::Decimal due = gross + charges.rounded(2, core::Rounding::half_up) - deductions.rounded(2, core::Rounding::half_up);

  ReconciledTotals out{two_places(gross), two_places(net), two_places(due), {}};
  // The pointers lead into out itself; adding warnings does not move these three strings.
  const std::pair<const char*, const std::string*> expected[] = {
      {"invoice_total", &out.invoice_total}, {"amount_pln", &out.amount_pln}, {"amount_due", &out.amount_due}};
  const core::Decimal tolerance = *core::Decimal::parse("0.05");
  for (const auto& [field, value] : expected) {
    std::string posted = core::trim(value_of(checked.form, field));
    std::replace(posted.begin(), posted.end(), ',', '.');
    if (posted.empty()) continue;
    // Posted text that is no number counts as 0.00 and is shown so in the warning. A blank one was
    // passed over above, as there is nothing to compare.
    const std::string shown = two_places(decimal_of_text(posted));
    const core::Decimal difference = *core::Decimal::parse(shown) - *core::Decimal::parse(*value);
    // Two comparisons stand in for an absolute value, and the limit itself passes: against 123.05
    // a posted "123,10" gives no warning, while "123,11" does.
    if (tolerance < difference || tolerance < core::Decimal() - difference)
      out.warnings.push_back("Kwota \"" + std::string(field) + "\" (" + shown + ") nie zgadzała się z sumą pozycji (" +
                             *value + ") — poprawiono na " + *value + ".");
  }
  return out;
}

json _build_draft_prefill(const json& draft) {
  static const std::set<std::string> LEFT_OUT = {"id",           "status",           "created_at",      "updated_at",
                                                 "payload_json", "total_net_amount", "total_vat_amount", "total_gross_amount"};
  json prefill = json::object();
  for (const auto& [key, value] : draft.items()) {
    // Nulls are dropped here, so the contains tests below mean that a value is present.
    if (LEFT_OUT.contains(key) || key.starts_with("ksef_") || value.is_null()) continue;
    prefill[key] = value;
  }
  auto given = [&](const char* key) { return prefill.contains(key) && fa3::is_given(prefill[key]); };
  for (const char* party : {"seller", "buyer", "third"}) {
    for (const char* kind : {"_email", "_phone"}) {
      const std::string key = std::string(party) + kind;
      // Undoes gather_contacts for the first contact, whose stored key has no number; the second
      // and third already have the names the form uses.
      if (given(key.c_str())) prefill[key + "_1"] = prefill[key];
    }
  }
  // The stored date is used only when the draft has no sales_date of its own; the footer text
  // below follows the same rule.
  if (!prefill.contains("sales_date") && given("delivery_date")) prefill["sales_date"] = prefill["delivery_date"];
  if (!prefill.contains("notes_1") && given("notes")) prefill["notes_1"] = prefill["notes"];
  return prefill;
}

// Each item must be an object, because value() throws on any other kind.
json _build_draft_prefill_items(const std::vector<json>& items) {
  json rows = json::array();
  for (const auto& item : items) {
    auto text = [&](const char* key) { return text_at(item, key); };
    // The conditional yields a copy, which the reference keeps alive to the end of the loop body;
    // a missing rate becomes null.
    const json& rate = item.contains("vat_rate") ? item["vat_rate"] : json();
    const std::string type = core::trim(text("vat_type"));
    // A type wins over the rate: "zw" with rate 0 shows "zw", a blank type with 8 shows "8", and
    // neither shows "23". A missing quantity stays blank for the user to fill, while a missing
    // discount becomes 0.
    rows.push_back({{"name", text("description")},
                    {"quantity", item.value("quantity", json()).is_null() ? json("") : item["quantity"]},
                    {"unit", text("unit")},
                    // The row's own price and discount: the effective price is rounded to four
                    // places, which the form would then refuse, and the discount would be lost.
                    {"price", item.value("unit_price_net", json(0))},
                    {"discount", item.value("discount", json()).is_null() ? json(0) : item["discount"]},
                    {"vat", vat_form_value(type.empty() ? std::nullopt : std::optional<std::string>(type),
                                           rate.is_number() ? std::optional<double>(rate.get<double>()) : std::nullopt)},
                    {"gtu", text("gtu")},
                    {"procedure", text("procedure_code")},
                    {"pkwiu", text("pkwiu")},
                    {"stanPrzed", fa3::_is_stan_przed(item)}});
  }
  return rows;
}

}  // namespace issue
