// The form model of the issue page: a template's profile turned into six sections of field
// descriptions, the form names that must be filled, the keys every invoice row must carry, and
// the switches of the row table and the repeating blocks. The page is drawn from it and the
// posted form is checked against it.
#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace issue {

struct FormModel {
  // {header: {title, fields, visible}, seller: ..., ...} in section order (see sections_in_order).
  nlohmann::json sections = nlohmann::json::object();
  std::vector<std::string> required_form_names;
  std::vector<std::string> item_required_keys;
  bool show_items = true;
  bool show_gtu = false;
  bool show_procedures = false;
  bool show_pkwiu = false;
  bool show_stanprzed = false;
  bool show_charges = false;
  bool show_deductions = false;
  bool show_zamowienie = false;
  bool show_faktura_zaliczkowa = false;
  bool show_zaliczka_czesciowa = false;
  // Ids of the profile that the form does not offer because no element of the FA(3) document
  // takes their value (shown to the user as a note).
  std::vector<std::string> skipped_ids;
};

// An absent (null) profile counts as empty.
FormModel _wystaw_sections_model(const nlohmann::json& profile);

// The sections as a list in form order, each with its id: [{id, title, fields, visible}, ...].
nlohmann::json sections_in_order(const FormModel& model);

// Every form name the model shows (readonly ones included).
std::vector<std::string> form_names(const FormModel& model);

}  // namespace issue
