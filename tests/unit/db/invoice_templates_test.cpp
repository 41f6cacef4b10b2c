// The template store: one default at most, the list order, updates and the usages of drafts.
#include "db/invoice_templates.h"

#include <gtest/gtest.h>

#include "db/drafts.h"
#include "draft_fixture.h"

namespace {

using nlohmann::json;

class InvoiceTemplates : public dbtest::DraftTest {
 protected:
  // Ids stay in the order the store returns them, so one comparison checks both membership and
  // sorting.
  std::vector<std::int64_t> listed(bool active_only) {
    std::vector<std::int64_t> ids;
    for (const auto& t : db::list_invoice_templates(active_only)) ids.push_back(t["id"].get<std::int64_t>());
    return ids;
  }
  // Inactive templates are searched too, so a flag left on one of them would show. Returning a
  // list lets a test tell no default, one default and several apart.
  std::vector<std::int64_t> defaults() {
    std::vector<std::int64_t> ids;
    for (const auto& t : db::list_invoice_templates(false))
      if (t["is_default"] == 1) ids.push_back(t["id"].get<std::int64_t>());
    return ids;
  }
};

TEST_F(InvoiceTemplates, RecordCarriesTheDecodedProfile) {
  const json profile = {{"fields", {{"issue_place", {{"visible", true}, {"required", false}}}}}, {"nazwa", "Usługi"}};
  // The name and the description carry outer spaces on purpose; the record read back has them
  // trimmed.
  const std::int64_t id = db::create_invoice_template("  Usługi krajowe ", profile, " Opis ");
  const auto record = db::get_invoice_template(id);
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["name"], "Usługi krajowe");
  EXPECT_EQ((*record)["description"], "Opis");
  EXPECT_EQ((*record)["profile"], profile);
  EXPECT_NE((*record)["profile_json"].get<std::string>().find("Usługi"), std::string::npos) << "non-ASCII as itself";
  EXPECT_EQ((*record)["is_default"], 0);
  EXPECT_EQ((*record)["is_active"], 1);
  EXPECT_EQ((*record)["schema_version"], 1);
  EXPECT_FALSE(db::get_invoice_template(id + 1));

  // Empty text, broken JSON and valid JSON that is not an object each decode to an empty object.
  // The update needs no WHERE clause, as this test has created only one template so far.
  for (const char* stored : {"", "{oops", "[1]"}) {
    exec(std::string("UPDATE invoice_templates SET profile_json = '") + stored + "'");
    EXPECT_EQ((*db::get_invoice_template(id))["profile"], json::object()) << stored;
  }
  // A null profile is stored as an empty object, not as the JSON text null.
  EXPECT_EQ((*db::get_invoice_template(db::create_invoice_template("Pusty", nullptr)))["profile_json"], "{}");
}

TEST_F(InvoiceTemplates, AtMostOneDefaultAndTheListOrder) {
  const std::int64_t first = db::create_invoice_template("A", json::object(), "", true);
  const std::int64_t second = db::create_invoice_template("B", json::object(), "", true);
  const std::int64_t third = db::create_invoice_template("C", json::object());
  EXPECT_EQ(defaults(), std::vector<std::int64_t>{second}) << "a new default takes the flag";
  // The default B leads, and of the other two the later created C comes before A.
  EXPECT_EQ(listed(true), (std::vector<std::int64_t>{second, third, first}));

  // Deactivating C removes it from the active list only; the full list keeps it in the same place.
  EXPECT_TRUE(db::update_invoice_template(third, {.is_active = false}));
  EXPECT_EQ(listed(true), (std::vector<std::int64_t>{second, first}));
  EXPECT_EQ(listed(false), (std::vector<std::int64_t>{second, third, first}));

  // Sets every change time back to one old date, so the next update of A is certain to be the
  // latest without waiting for the clock to move.
  exec("UPDATE invoice_templates SET updated_at = '2000-01-01 00:00:00'");
  EXPECT_TRUE(db::update_invoice_template(first, {.name = " A2 ", .profile = json{{"x", 1}}, .schema_version = 2}));
  EXPECT_EQ(listed(false), (std::vector<std::int64_t>{second, first, third})) << "the most recently changed first";
  const auto changed = db::get_invoice_template(first);
  EXPECT_EQ((*changed)["name"], "A2");
  EXPECT_EQ((*changed)["profile"], (json{{"x", 1}}));
  EXPECT_EQ((*changed)["schema_version"], 2);
  // An update with no field set returns false even though the template exists.
  EXPECT_FALSE(db::update_invoice_template(first, {}));

  // The flag also moves through the general update, here to C, which is inactive, and B loses it
  // in the same call.
  EXPECT_TRUE(db::update_invoice_template(third, {.is_default = true}));
  EXPECT_EQ(defaults(), std::vector<std::int64_t>{third});
  EXPECT_TRUE(db::set_default_invoice_template(first));
  EXPECT_EQ(defaults(), std::vector<std::int64_t>{first});
  // The old default is cleared even though the new id matches no row, and the call still returns
  // true. The result therefore does not tell a caller that a default now exists.
  EXPECT_TRUE(db::set_default_invoice_template(first + 100));
  EXPECT_TRUE(defaults().empty()) << "a missing id leaves no default";
}

TEST_F(InvoiceTemplates, DraftTemplateIsItsLatestUsage) {
  const std::int64_t three = db::create_invoice_template("3", json::object());
  const std::int64_t five = db::create_invoice_template("5", json::object());
  const std::int64_t draft = db::create_draft_invoice(dbtest::draft_fields("FV/2026/0001"));
  EXPECT_FALSE(db::get_template_id_for_draft(draft));
  EXPECT_TRUE(db::track_invoice_template_usage(three, draft));
  EXPECT_TRUE(db::track_invoice_template_usage(five, draft));
  // This usage has no draft. It is later than the one of template 5 but must not count as the
  // latest usage of the draft.
  EXPECT_TRUE(db::track_invoice_template_usage(three));
  EXPECT_EQ(db::get_template_id_for_draft(draft), five);
  EXPECT_EQ(db::get_template_ids_of_drafts(), (std::unordered_map<std::int64_t, std::int64_t>{{draft, five}}));

  // Three usages exist by now: templates 3 and 5 for the draft, and template 3 without one.
  // Deleting template 5 removes one of them, so the draft falls back to template 3 and two rows
  // remain.
  EXPECT_TRUE(db::delete_invoice_template(five));
  EXPECT_EQ(db::get_template_id_for_draft(draft), three) << "the usages of a deleted template go with it";
  EXPECT_EQ(db::get_template_ids_of_drafts(), (std::unordered_map<std::int64_t, std::int64_t>{{draft, three}}));
  EXPECT_EQ(count("invoice_template_usages"), 2);

  EXPECT_TRUE(db::delete_draft_invoice(draft));
  // One of the two rows never had a draft, and the other had its draft_id cleared when the draft
  // was deleted.
  EXPECT_EQ(count("invoice_template_usages", "draft_id IS NULL"), 2) << "a deleted draft's usages stay";
  EXPECT_THROW(db::track_invoice_template_usage(five), db::DbError) << "the template must exist";
}

}  // namespace
