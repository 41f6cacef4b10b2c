/*
 * Turns the form model, the template list and the draft prefill into the one JSON object the issue
 * page is rendered from. issue_page_view works on its own copy of the sections and sends their
 * fields through field_view, which turns comparisons of text into ready true or false marks. The
 * model pointer must be set and the chosen record must carry an integer id, because both are used
 * without a check.
 */
#include "web/issue_page_view.h"

namespace web {
namespace {

using nlohmann::json;

// With the replace handler, invalid UTF-8 becomes the replacement character; the default handler
// would throw and the page would not render.
std::string json_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// What the template needs to draw one field: its control, input type and marks.
json field_view(json field, const std::string& today) {
  const std::string kind = field["kind"];
  field["dom_id"] = "f-" + field["name"].get<std::string>();
  field["is_select"] = kind == "select";
  field["is_textarea"] = kind == "textarea";
  field["is_input"] = kind != "select" && kind != "textarea";
  field["input_type"] = kind == "email" || kind == "date" ? kind : "text";
  // Amounts are typed with a decimal comma as often as with a point: a text input that brings
  // up the numeric keyboard accepts both.
  field["is_number"] = kind == "number";
  // "today" in the model is a marker that gives way to the real date here. Other fixed values stay
  // as they are.
  if (field.contains("fixed") && field["fixed"] == "today") field["fixed"] = today;
  field["is_fixed"] = field.contains("fixed");
  // A fixed value makes the field read-only even when the model doesn't say so.
  if (field.value("readonly", false) || field.contains("fixed")) field["is_readonly"] = true;
  return field;
}

}  // namespace

json issue_page_view(const IssuePageValues& v) {
  const issue::FormModel& model = *v.model;
  const std::int64_t chosen_id = v.chosen["id"].get<std::int64_t>();
  json templates = json::array();
  for (const auto& t : v.templates) {
    templates.push_back({{"id", t["id"]},
                         {"name", t["name"]},
                         {"is_default", t.value("is_default", 0) == 1},
                         {"selected", t["id"].get<std::int64_t>() == chosen_id}});
  }
  json sections = issue::sections_in_order(model);
  for (auto& section : sections) {
    json fields = json::array();
    for (const auto& f : section["fields"]) fields.push_back(field_view(f, v.today));
    section["fields"] = fields;
    section["has_fields"] = !fields.empty();
    // The key is built from the section's id, so an id of "x" adds "is_x" and the template can
    // pick a section's layout by a plain mark.
    section["is_" + section["id"].get<std::string>()] = true;
  }
  // For draft 12, edit_draft_id is the text "12" and is_edit is true; without a draft they are
  // empty text and false.
  json view = {
      {"title", "Wystaw fakturę"},
      {"templates_list", templates},
      {"selected_template_id", chosen_id},
      {"template_name", v.chosen.value("name", "")},
      {"sections", sections},
      {"show_items", model.show_items},
      {"show_gtu", model.show_gtu},
      {"show_procedures", model.show_procedures},
      {"show_pkwiu", model.show_pkwiu},
      {"show_stanprzed", model.show_stanprzed},
      {"show_charges", model.show_charges},
      {"show_deductions", model.show_deductions},
      {"show_zamowienie", model.show_zamowienie},
      {"show_faktura_zaliczkowa", model.show_faktura_zaliczkowa},
      {"show_zaliczka_czesciowa", model.show_zaliczka_czesciowa},
      {"item_required_keys", model.item_required_keys},
      {"item_required_keys_json", json_text(model.item_required_keys)},
      {"seller_defaults", v.seller_defaults},
      {"seller_defaults_json", json_text(v.seller_defaults)},
      {"today", v.today},
      {"issue_invoice_csrf_token", v.csrf_token},
      {"edit_draft_id", v.edit_draft_id ? std::to_string(*v.edit_draft_id) : ""},
      {"is_edit", v.edit_draft_id.has_value()},
      {"prefill_json", json_text(v.prefill)},
      {"prefill_items_json", json_text(v.prefill_items)},
      {"skipped_ids", model.skipped_ids},
      {"has_skipped_ids", !model.skipped_ids.empty()},
  };
  return view;
}

}  // namespace web
