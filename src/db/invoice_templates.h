// The invoice templates of the issue form (invoice_templates: name, description and the profile
// that says which form fields are shown and required), at most one of them the default, and the
// record of which template each save of a draft used (invoice_template_usages), so that editing
// a draft reopens it with its template. Not encrypted.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

namespace db {

// Start-up step, after the draft tables: creates both tables when missing.
void init_invoice_templates_table();

// Template record: every column of the row plus `profile`, the decoded profile ({} when
// profile_json is empty, does not decode or is not an object).

// Name and description are stored trimmed, the profile as JSON text (null as {}). A new
// default takes the flag from the previous one. Returns the new id.
std::int64_t create_invoice_template(std::string_view name, const nlohmann::json& profile,
                                     std::string_view description = "", bool is_default = false,
                                     std::int64_t schema_version = 1);

// The default first, then the most recently changed, newest id first among equals; only the
// active ones when active_only.
std::vector<nlohmann::json> list_invoice_templates(bool active_only = true);

std::optional<nlohmann::json> get_invoice_template(std::int64_t id);

struct InvoiceTemplateChanges {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<nlohmann::json> profile;
  std::optional<bool> is_default;
  std::optional<bool> is_active;
  std::optional<std::int64_t> schema_version;
};

// Writes the given changes and updated_at in one transaction (a new default clears the flag of
// the others first). False when nothing was given; an id without a row gives true.
bool update_invoice_template(std::int64_t id, const InvoiceTemplateChanges& changes);

// Deletes the template and its usages. True.
bool delete_invoice_template(std::int64_t id);

// Clears every default flag and sets it on the id (an id without a row leaves no default), in
// one transaction. True.
bool set_default_invoice_template(std::int64_t id);

// One usage row; the template must exist. True.
bool track_invoice_template_usage(std::int64_t template_id, std::optional<std::int64_t> draft_id = std::nullopt);

// The template of the draft's latest usage (highest usage id), or nullopt.
std::optional<std::int64_t> get_template_id_for_draft(std::int64_t draft_id);
// The same for every draft with a usage, in one read (the draft list's edit links).
std::unordered_map<std::int64_t, std::int64_t> get_template_ids_of_drafts();

}  // namespace db
