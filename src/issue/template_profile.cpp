/*
 * Reads and checks the id lists of a template profile. _validate_template_profile first tests the
 * shape of both lists, then rewrites them with current ids and no repeats, and only then looks for
 * missing required ids and for children selected without their parent. The form model calls
 * _normalize_template_ids directly, with one more alias, so a profile saved with older ids still
 * gives a form.
 */
#include "issue/template_profile.h"

#include <algorithm>
#include <set>

namespace issue {
namespace {

using nlohmann::json;

constexpr const char* ID_ARRAYS[] = {"selected_field_ids", "required_field_ids"};

// The third alias depends on the flag because validation must leave chkFaP13_6 in the saved
// profile as it is, while the form treats it as chkFaP13_1.
std::string alias_of(const std::string& id, bool form_aliases) {
  if (id == "chkThirdNazwa") return "chkThirdName";
  if (id == "chkAuthNazwa") return "chkAuthName";
  if (form_aliases && id == "chkFaP13_6") return "chkFaP13_1";
  return id;
}

// Null passes, so a profile may leave a list out.
bool is_id_list(const json& value) {
  if (value.is_null()) return true;
  return value.is_array() && std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_string(); });
}

// Works on ids whose aliases are already replaced, so chkThirdNazwa and chkThirdName in one list
// end as a single chkThirdName.
json without_repeats(const std::vector<std::string>& ids) {
  json out = json::array();
  std::set<std::string> seen;
  for (const auto& id : ids)
    if (seen.insert(id).second) out.push_back(id);
  return out;
}

}  // namespace

// Repeats are kept, also those the aliases create; callers remove them with a set or with
// without_repeats.
std::vector<std::string> _normalize_template_ids(const json& field_ids, bool form_aliases) {
  std::vector<std::string> ids;
  if (!field_ids.is_array()) return ids;
  for (const auto& id : field_ids)
    if (id.is_string()) ids.push_back(alias_of(id.get<std::string>(), form_aliases));
  return ids;
}

const std::vector<std::string>& PROFILE_REQUIRED_IDS() {
  static const std::vector<std::string> IDS = {
      "chkAdresL1",      "chkBuyerNIP",       "chkDataWytworzeniaFa", "chkFaCena",         "chkFaDataFa",
      "chkFaIlosc",      "chkFaJednostkaMiary", "chkFaKwotaBrutto",   "chkFaKwotaNetto",   "chkFaNumerFa",
      "chkFaOpis",       "chkFaRodzajFa",     "chkFaStawkaVAT",       "chkKodFormularza",  "chkNIP",
      "chkNazwa",        "chkSystemInfo",     "chkWariantFormularza"};
  return IDS;
}

// A list of pairs rather than a map, so that the messages come in this order.
const std::vector<std::pair<std::string, std::vector<std::string>>>& PROFILE_PARENT_IDS() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> PAIRS = {
      {"chkFaObciazenia", {"chkFaObciazeniaKwota", "chkFaObciazeniaPowod", "chkFaSumaObciazen"}},
      {"chkFaOdliczenia", {"chkFaOdliczeniaKwota", "chkFaOdliczeniaPowod", "chkFaSumaOdliczen"}},
      {"chkFaAdnotacje",
       {"chkFaP16", "chkFaP17", "chkFaP18", "chkFaP18A", "chkFaP19", "chkFaP19A", "chkFaP22NST", "chkFaP23SP",
        "chkFaPMarza", "chkFaPMarzaTyp"}},
      {"chkFaZaplataCzesciowa", {"chkFaKwotaZaplatyCzesciowej", "chkFaDataZaplatyCzesciowej"}},
      {"chkFaDaneFaKorygowanej", {"chkFaDataWystFaKorygowanej", "chkFaP2A", "chkFaNrKSeFFaKorygowanej"}},
      {"chkFaPodmiot1K",
       {"chkFaPodmiot1K_NIP", "chkFaPodmiot1K_Nazwa", "chkFaPodmiot1K_KodKraju", "chkFaPodmiot1K_AdresL1"}},
      {"chkFaPodmiot2K",
       {"chkFaPodmiot2K_NIP", "chkFaPodmiot2K_Nazwa", "chkFaPodmiot2K_KodKraju", "chkFaPodmiot2K_AdresL1"}},
      {"chkBuyerAdresKorespL1", {"chkBuyerAdresKorespKraj"}},
      {"chkThirdAdresKorespL1", {"chkThirdAdresKorespKraj"}},
      {"chkAuthAdresKorespL1", {"chkAuthAdresKorespKraj"}},
  };
  return PAIRS;
}

std::vector<std::string> _validate_template_profile(json& profile) {
  if (!profile.is_object()) return {"Profil szablonu musi być obiektem JSON."};
  std::vector<std::string> errors;
  std::set<std::string> selected;
  for (const char* key : ID_ARRAYS) {
    // A missing list is read as null and written back below as an empty array.
    const json value = profile.contains(key) ? profile[key] : json();
    if (!is_id_list(value)) {
      // Not a list of ids: kept as sent and refused, so that nothing the user sent is dropped.
      errors.push_back(std::string("Pole ") + key + " musi być listą identyfikatorów pól (tekstów).");
      // The other list is still checked and rewritten, so one call reports both when both are
      // malformed.
      continue;
    }
    const json ids = without_repeats(_normalize_template_ids(value, false));
    profile[key] = ids;
    // Only the selection feeds the checks below; an id listed just as required does not count as
    // selected.
    if (key == std::string_view("selected_field_ids"))
      for (const auto& id : ids) selected.insert(id.get<std::string>());
  }
  // Stops here because a refused selection leaves the set empty, and all 18 required ids would be
  // reported missing on top of the real error.
  if (!errors.empty()) return errors;
  for (const auto& id : PROFILE_REQUIRED_IDS())
    if (!selected.contains(id)) errors.push_back("Brak wymaganego pola: " + id);
  // The rule runs one way: a parent may stand alone. Each child gets its own message, so chkFaP16
  // and chkFaP17 without chkFaAdnotacje give two.
  for (const auto& [parent, children] : PROFILE_PARENT_IDS()) {
    for (const auto& child : children)
      if (selected.contains(child) && !selected.contains(parent))
        errors.push_back("Pole " + child + " wymaga zaznaczenia pola nadrzędnego " + parent + ".");
  }
  return errors;
}

}  // namespace issue
