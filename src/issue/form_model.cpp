/*
 * Merges a profile's selected and required ids with the mandatory ones and sorts the result into a
 * form model. Each id becomes one or more fields of a section, acts on the row table or the
 * repeating blocks, or ends in skipped_ids. The two functions after it read the finished model in
 * the order of FORM_SECTIONS, and draft_save_of uses form_names as its list of accepted names.
 */
#include "issue/form_model.h"

#include <algorithm>
#include <set>

#include "issue/form_fields.h"
#include "issue/template_profile.h"

namespace issue {
namespace {

using nlohmann::json;

// Never required, whatever the profile says: the buyer may have no NIP, and the amount due is
// computed from the rows.
const std::set<std::string> NEVER_REQUIRED = {"chkFaDoZaplaty", "chkBuyerNIP"};

// A missing key or a profile that is no object gives null, which _normalize_template_ids reads as
// an empty list, so such a profile still yields a form with the mandatory ids.
json profile_ids(const json& profile, const char* key) {
  if (!profile.is_object()) return json();
  const auto it = profile.find(key);
  return it == profile.end() ? json() : *it;
}

bool chosen(const std::set<std::string>& ids, const char* id) { return ids.contains(id); }

}  // namespace

FormModel _wystaw_sections_model(const json& profile) {
  std::set<std::string> selected;
  for (auto& id : _normalize_template_ids(profile_ids(profile, "selected_field_ids"))) selected.insert(id);
  std::set<std::string> required;
  for (auto& id : _normalize_template_ids(profile_ids(profile, "required_field_ids"))) required.insert(id);
  for (const auto& id : MANDATORY_IDS()) {
    selected.insert(id);
    required.insert(id);
  }
  // Runs after the mandatory ids are added, so it wins over them, and before placed is built, so
  // listing one of these ids as required does not by itself put it on the form.
  for (const auto& id : NEVER_REQUIRED) required.erase(id);
  std::set<std::string> placed = selected;
  placed.insert(required.begin(), required.end());

  // Known fields in the order of their table, then every other id in code-point order.
  std::vector<std::string> order;
  for (const auto& f : KNOWN_FIELDS())
    if (placed.contains(f["id"].get<std::string>())) order.push_back(f["id"]);
  for (const auto& id : placed)
    if (!known_field(id)) order.push_back(id);

  FormModel model;
  for (const auto& s : FORM_SECTIONS())
    model.sections[s.id] = {{"title", s.title}, {"fields", json::array()}, {"visible", false}};
  for (const auto& id : order) {
    // These ids have no section field; they are read again below for the row keys and the
    // switches.
    if (is_item_id(id) || is_block_or_group_id(id)) continue;
    std::vector<json> fields;
    if (const json* known = known_field(id)) {
      fields.push_back(*known);
    } else {
      fields = generic_fields(id);
      if (fields.empty()) {
        model.skipped_ids.push_back(id);
        continue;
      }
    }
    for (auto& f : fields) {
      // An id that expands to two generic fields gives both the same flag.
      f["required"] = required.contains(id);
      model.sections[f["section"].get<std::string>()]["fields"].push_back(std::move(f));
    }
  }

  bool any_item = false;
  for (const auto& [id, key] : ITEM_IDS()) {
    if (required.contains(id)) model.item_required_keys.push_back(key);
    if (placed.contains(id)) any_item = true;
  }
  model.show_items = any_item;
  model.show_gtu = chosen(placed, "chkFaGTU");
  model.show_procedures = chosen(placed, "chkFaProcedury");
  model.show_pkwiu = chosen(placed, "chkFaPKWiU");
  model.show_stanprzed = chosen(placed, "chkFaStanPrzed");
  model.show_charges = chosen(placed, "chkFaObciazenia");
  model.show_deductions = chosen(placed, "chkFaOdliczenia");
  model.show_zamowienie = chosen(placed, "chkFaZamowienie");
  model.show_faktura_zaliczkowa = chosen(placed, "chkFaFakturaZaliczkowa");
  model.show_zaliczka_czesciowa = chosen(placed, "chkFaZaliczkaCzesciowa");

  for (const auto& s : FORM_SECTIONS()) {
    json& section = model.sections[s.id];
    const std::string id = s.id;
    // The third and auth sections show only when they hold a field; the other four show even when
    // empty.
    section["visible"] = (id != "third" && id != "auth") || !section["fields"].empty();
    // A readonly field is left out, since the user has no way to fill it.
    for (const auto& f : section["fields"])
      if (f["required"].get<bool>() && !f.value("readonly", false)) model.required_form_names.push_back(f["name"]);
  }
  return model;
}

// A JSON object keeps its keys sorted by name, so auth would come before header; walking
// FORM_SECTIONS restores the form order.
json sections_in_order(const FormModel& model) {
  json out = json::array();
  for (const auto& s : FORM_SECTIONS()) {
    json section = model.sections[s.id];
    section["id"] = s.id;
    out.push_back(std::move(section));
  }
  return out;
}

// The model must hold all the sections, as _wystaw_sections_model leaves it: the const [] does not
// create a missing key.
std::vector<std::string> form_names(const FormModel& model) {
  std::vector<std::string> names;
  for (const auto& s : FORM_SECTIONS())
    for (const auto& f : model.sections[s.id]["fields"]) names.push_back(f["name"]);
  return names;
}

}  // namespace issue
