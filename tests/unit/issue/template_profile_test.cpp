// The check of a template profile before it is saved: the ids every profile selects, children
// without their parent, aliases and repeats rewritten in place.
#include <gtest/gtest.h>

#include <algorithm>

#include "issue/template_profile.h"
#include "issue_fixture.h"

namespace {

using nlohmann::json;
using issuetest::minimal_profile;

// Takes the profile by value, so the caller's stays whole and calls can be nested. An id that is
// not in the list changes nothing.
json without(json profile, const std::string& id) {
  json& ids = profile["selected_field_ids"];
  ids.erase(std::remove(ids.begin(), ids.end(), json(id)), ids.end());
  return profile;
}

TEST(TemplateProfile, TheEighteenRequiredIdsAloneAreAcceptable) {
  json profile = minimal_profile();
  EXPECT_TRUE(issue::_validate_template_profile(profile).empty());
  // Ties the fixture to the real list: an id added there but not to minimal_profile makes this
  // test fail.
  EXPECT_EQ(issue::PROFILE_REQUIRED_IDS().size(), 18u);
}

TEST(TemplateProfile, ReportsEveryProblemInItsOrder) {
  json profile = without(without(minimal_profile(), "chkNIP"), "chkNazwa");
  profile["selected_field_ids"].push_back("chkFaP19");
  profile["selected_field_ids"].push_back("chkBuyerAdresKorespKraj");
  profile["required_field_ids"] = {"chkAnythingAtAll"};
  // Missing required ids come first, sorted by character, then the children without a parent.
  // Those are not sorted: chkFaP19 precedes chkBuyerAdresKorespKraj, as in the profile.
  EXPECT_EQ(issue::_validate_template_profile(profile),
            (std::vector<std::string>{"Brak wymaganego pola: chkNIP", "Brak wymaganego pola: chkNazwa",
                                      "Pole chkFaP19 wymaga zaznaczenia pola nadrzędnego chkFaAdnotacje.",
                                      "Pole chkBuyerAdresKorespKraj wymaga zaznaczenia pola nadrzędnego "
                                      "chkBuyerAdresKorespL1."}))
      << "upper-case I sorts before lower-case a; required ids are not checked against anything";
}

TEST(TemplateProfile, RewritesAliasesAndRepeatsInPlaceAndKeepsOtherKeys) {
  json profile = minimal_profile();
  // The alias and the id it stands for are both selected, so rewriting the first creates a repeat
  // that must then be removed. chkAuthNazwa has no such twin and is just renamed.
  profile["selected_field_ids"].push_back("chkThirdNazwa");
  profile["selected_field_ids"].push_back("chkThirdName");
  profile["selected_field_ids"].push_back("chkAuthNazwa");
  profile["selected_field_ids"].push_back("chkFaP13_6");
  profile["required_field_ids"] = {"chkThirdName", "chkThirdNazwa"};
  profile["layout"] = {{"columns", 2}};
  EXPECT_TRUE(issue::_validate_template_profile(profile).empty());
  const json& selected = profile["selected_field_ids"];
  EXPECT_EQ(std::count(selected.begin(), selected.end(), json("chkThirdName")), 1);
  EXPECT_EQ(std::count(selected.begin(), selected.end(), json("chkAuthName")), 1);
  EXPECT_EQ(std::count(selected.begin(), selected.end(), json("chkFaP13_6")), 1) << "that alias is the form model's";
  // The required list gets the same treatment: its two spellings shrink to one id, still inside a
  // list.
  EXPECT_EQ(profile["required_field_ids"], json({"chkThirdName"}));
  EXPECT_EQ(profile["layout"], (json{{"columns", 2}}));
}

TEST(TemplateProfile, RefusesWhatIsNoProfile) {
  // Each case gives exactly one message, so the check stops there and does not go on to report the
  // required ids as missing. The loop copies each value because the check may rewrite what it is
  // given.
  for (json bad : {json(nullptr), json("chkNIP"), json::array()}) {
    EXPECT_EQ(issue::_validate_template_profile(bad), std::vector<std::string>{"Profil szablonu musi być obiektem JSON."});
  }
  json text_list = {{"selected_field_ids", "chkNIP"}};
  // A list of the wrong type also ends the check early, with one message instead of one for each
  // missing id.
  EXPECT_EQ(issue::_validate_template_profile(text_list),
            std::vector<std::string>{"Pole selected_field_ids musi być listą identyfikatorów pól (tekstów)."});
  EXPECT_EQ(text_list["selected_field_ids"], "chkNIP") << "kept as sent";
  json empty = json::object();
  EXPECT_EQ(issue::_validate_template_profile(empty).size(), 18u);
  // The check writes to the profile even when it reports problems: the absent list is now an empty
  // one.
  EXPECT_EQ(empty["selected_field_ids"], json::array());
}

TEST(TemplateProfile, NormalisedIdsForTheForm) {
  // Order is kept. Unlike the check before saving, this step also turns chkFaP13_6 into
  // chkFaP13_1, so the stored profile keeps the id as chosen and the form sees the resolved one.
  EXPECT_EQ(issue::_normalize_template_ids(json({"chkThirdNazwa", "chkAuthNazwa", "chkFaP13_6", "chkNIP"})),
            (std::vector<std::string>{"chkThirdName", "chkAuthName", "chkFaP13_1", "chkNIP"}));
  // A null list counts as empty.
  EXPECT_TRUE(issue::_normalize_template_ids(json()).empty());
}

}  // namespace
