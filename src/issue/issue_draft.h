// The draft an issue form becomes: its fields (the payload the issue page owns), its rows as the
// draft store takes them, the totals reconciled with the rows as the FA(3) document states them,
// and, for editing, the form values and rows a stored draft fills the form with.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/drafts.h"
#include "issue/form_checks.h"
#include "issue/form_model.h"

namespace issue {

// The fields and items of the save of a checked form: the nine draft fields and the number, every
// value the form offers that is not blank (the others are gone, so a value the user cleared
// stays cleared), the contacts, the date of sale, the footer text and the repeating blocks.
db::DraftSave draft_save_of(const IssueFormCheck& checked, const FormModel& model, std::optional<std::int64_t> edit_id,
                            std::optional<std::int64_t> template_id);

// The rows of a checked form as items of the draft store, in order, those without a name left out.
std::vector<nlohmann::json> draft_items_of(const nlohmann::json& rows);

// The three totals of the payload, written with two decimals: invoice_total (P_15 of the
// document the rows make), amount_pln (the net of the rows) and amount_due (the total with the
// charges added and the deductions taken off), and a warning for each posted value that differed
// from them by more than 0.05.
struct ReconciledTotals {
  std::string invoice_total;
  std::string amount_pln;
  std::string amount_due;
  std::vector<std::string> warnings;
};
ReconciledTotals reconcile_totals(const IssueFormCheck& checked, const std::vector<nlohmann::json>& items);

// The form values of a stored draft (_build_draft_prefill) and its rows (_build_draft_prefill_items)
// with their own unit price and discount.
nlohmann::json _build_draft_prefill(const nlohmann::json& draft);
nlohmann::json _build_draft_prefill_items(const std::vector<nlohmann::json>& items);

}  // namespace issue
