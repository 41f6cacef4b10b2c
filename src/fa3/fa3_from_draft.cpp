/*
 * Loads a draft and its items, fills in a settlement when the draft carries none, and hands both
 * to the generator. The two early returns cover a missing draft and an empty item list; the catch
 * turns exceptions from the later steps into text. The settlement is added to the copy in memory
 * only.
 */
#include "fa3/fa3_from_draft.h"

#include "db/drafts.h"
#include "fa3/fa3_generator.h"
#include "fa3/fa3_text.h"

namespace fa3 {

namespace {

bool present(const nlohmann::json& value) {
  // Looser than is_given: a string of spaces passes here, and so does the number 0.
  return !value.is_null() && !(value.is_string() && value.get_ref<const std::string&>().empty());
}

// Entries that are maps with an amount, as amount and description (the entry's reason, else
// its description).
nlohmann::json settlement_entries(const nlohmann::json& entries) {
  nlohmann::json out = nlohmann::json::array();
  if (!entries.is_array()) return out;
  for (const auto& entry : entries) {
    // The object test must come first, because value() throws on other JSON types. An amount of 0
    // is kept, as its text "0" is not blank.
    if (!entry.is_object() || !is_given(entry.value("amount", nlohmann::json()))) continue;
    const nlohmann::json reason = entry.value("reason", nlohmann::json());
    out.push_back({{"amount", entry["amount"]},
                   {"description", is_given(reason) ? reason : entry.value("description", nlohmann::json(""))}});
  }
  return out;
}

}  // namespace

nlohmann::json _settlement_from_draft(const nlohmann::json& draft) {
  nlohmann::json settlement = nlohmann::json::object();
  for (const char* key : {"charges", "deductions"}) {
    const nlohmann::json entries = settlement_entries(draft.value(key, nlohmann::json()));
    if (!entries.empty()) settlement[key] = entries;
  }
  for (const char* key : {"charges_sum", "deductions_sum"}) {
    if (present(draft.value(key, nlohmann::json()))) settlement[key] = draft[key];
  }
  if (present(draft.value("amount_settlement", nlohmann::json())))
    settlement["overpayment"] = {{"amount", draft["amount_settlement"]}};
  // Null rather than an empty object tells the caller that there is nothing to add.
  return settlement.empty() ? nlohmann::json() : settlement;
}

DraftDocument generate_fa3_from_draft_id(std::int64_t draft_id) {
  try {
    std::optional<nlohmann::json> draft = db::get_draft_invoice_by_id(draft_id);
    if (!draft) return {std::nullopt, "Nie znaleziono faktury roboczej o ID: " + std::to_string(draft_id)};
    const std::vector<nlohmann::json> items = db::get_draft_items(draft_id);
    if (items.empty()) return {std::nullopt, "Faktura nie zawiera żadnych pozycji"};
    const nlohmann::json settlement = draft->value("settlement", nlohmann::json());
    // An object that has entries wins over the form's values; an empty object, null or blank text
    // is rebuilt from them.
    if (settlement.is_object() ? settlement.empty() : !is_given(settlement)) {
      if (nlohmann::json built = _settlement_from_draft(*draft); !built.is_null()) (*draft)["settlement"] = built;
    }
    return {FA3Generator().generate_from_draft(*draft, items), ""};
  } catch (const std::exception& e) {
    return {std::nullopt, std::string("Błąd generowania XML: ") + e.what()};
  }
}

}  // namespace fa3
