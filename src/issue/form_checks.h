// The checks of a posted issue form, run before anything is saved: the fields against the
// template's form model and against the FA(3) rules the form can break, amounts written with a
// decimal comma normalised, and the JSON arrays of the repeating blocks turned into clean lists.
// Every check runs and collects its message, so the user sees all problems at once; only row or
// settlement data that is not JSON stops the checks early.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "issue/form_model.h"

namespace issue {

// The posted form: one value per name (the first when a name repeats).
using PostedForm = std::map<std::string, std::string>;

struct IssueFormCheck {
  // "Nieprawidlowe items_data." (charges_data, deductions_data): the checks stopped there.
  std::string early_error;
  std::vector<std::string> messages;  // in the order of the checks; empty when the form passes
  // Beside each message, where the page shows it: a form name ("invoice_number"), "item:<n>" for
  // the n-th row, "<block>:<n>" for an entry of charges, deductions, order, advance_invoices or
  // partial_advances, or the block itself.
  std::vector<std::string> targets;
  std::string kind;                   // VAT, KOR, ZAL, ROZ... (upper-cased, aliases read)
  bool correction = false;
  nlohmann::json items = nlohmann::json::array();  // the rows as posted
  nlohmann::json charges = nlohmann::json::array();     // [{amount, reason}]
  nlohmann::json deductions = nlohmann::json::array();  // [{amount, reason}]
  std::optional<std::string> charges_sum;
  std::optional<std::string> deductions_sum;
  nlohmann::json order;  // {total_value, items}, or null
  nlohmann::json advance_invoices = nlohmann::json::array();  // [{ksef_number} | {number}]
  nlohmann::json partial_advances = nlohmann::json::array();  // [{date, amount[, exchange_rate]}]
  PostedForm form;  // invoice_number trimmed, amounts and the exchange rate normalised

  bool passed() const { return early_error.empty() && messages.empty(); }
};

// `today` is the local date as YYYY-MM-DD.
IssueFormCheck check_issue_form(PostedForm form, const FormModel& model, const std::string& today);

// The schema's KSeF number (TNumerKSeF).
bool is_ksef_number(const std::string& text);

}  // namespace issue
