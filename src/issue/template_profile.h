// The profile of an invoice template: which issue-form fields it shows (selected_field_ids) and
// which of them must be filled (required_field_ids), the check a profile passes before it is
// saved, and the older ids read under their current names.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace issue {

// The ids with their aliases replaced: chkThirdNazwa -> chkThirdName, chkAuthNazwa -> chkAuthName,
// chkFaP13_6 -> chkFaP13_1 (the last one only where a profile becomes a form). Order kept; an
// absent (null) array or one that is not an array gives an empty list; entries that are not
// text are left out.
std::vector<std::string> _normalize_template_ids(const nlohmann::json& field_ids, bool form_aliases = true);

// The ids every profile must select, in code-point order (the order of their messages).
const std::vector<std::string>& PROFILE_REQUIRED_IDS();
// Parent id -> its children: a child may be selected only together with its parent.
const std::vector<std::pair<std::string, std::vector<std::string>>>& PROFILE_PARENT_IDS();

// The errors of a profile, empty when it is acceptable. An object profile has its two arrays
// rewritten in place (aliases replaced, repeated ids dropped keeping the first), so the saved
// profile is the rewritten one.
std::vector<std::string> _validate_template_profile(nlohmann::json& profile);

}  // namespace issue
