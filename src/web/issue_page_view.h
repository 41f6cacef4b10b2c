// The values the issue page template wystaw_fakture.html is rendered with: the template chooser,
// the sections of the form model with what each field needs to be drawn, the switches of the row
// table and the blocks, and the prefill of an edited draft and of the seller's defaults as JSON
// text the page script reads.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "issue/form_model.h"

namespace web {

struct IssuePageValues {
  std::vector<nlohmann::json> templates;  // the active templates, in list order
  nlohmann::json chosen;                  // the chosen template record
  const issue::FormModel* model = nullptr;
  nlohmann::json seller_defaults = nlohmann::json::object();
  std::string today;  // YYYY-MM-DD
  std::string csrf_token;
  std::optional<std::int64_t> edit_draft_id;
  nlohmann::json prefill = nlohmann::json::object();
  nlohmann::json prefill_items = nlohmann::json::array();
};

nlohmann::json issue_page_view(const IssuePageValues& values);

}  // namespace web
