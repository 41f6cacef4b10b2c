// Pages are rendered from one parsed text with their fragments written in place of the partial
// tags: every page must come out byte for byte as rendering base.html with the page and the
// fragments given as partials does.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include <kainjow/mustache.hpp>

#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "web/render.h"

namespace {

namespace mu = kainjow::mustache;
namespace fs = std::filesystem;


using testsupport::read_file;

// The rendering with partials, as every page was rendered before.
std::string render_with_partials(const fs::path& dir, const std::string& page, const nlohmann::json& full) {
  // A std::function and not auto, because the lambda calls itself for nested objects and lists.
  std::function<mu::data(const nlohmann::json&)> to_data = [&](const nlohmann::json& v) -> mu::data {
    if (v.is_object()) {
      mu::data obj{mu::data::type::object};
      for (auto it = v.begin(); it != v.end(); ++it) obj.set(it.key(), to_data(it.value()));
      return obj;
    }
    if (v.is_array()) {
      mu::data list{mu::data::type::list};
      for (const auto& item : v) list.push_back(to_data(item));
      return list;
    }
    if (v.is_string()) return mu::data(v.get<std::string>());
    if (v.is_boolean()) return mu::data(v.get<bool>());
    // Numbers and null end up here as false. The views built in this test hold only objects,
    // arrays, strings and booleans, so they do not depend on it.
    return mu::data(false);
  };
  mu::data data = to_data(full);
  const std::string content = read_file(dir / page);
  data.set("content", mu::partial{[content] { return content; }});
  // The file is read when the partial is called, not when it is set. These entries are set after
  // the view's values, so they replace any value of the same name.
  for (const std::string& fragment : web::page_fragments())
    data.set(fragment, mu::partial{[dir, fragment] { return read_file(dir / (fragment + ".html")); }});
  mu::mustache tmpl{read_file(dir / "base.html")};
  return tmpl.render(data);
}

// Every plain name the page's texts use, so that the views reach each section.
std::set<std::string> names_in(const fs::path& dir, const std::string& page) {
  std::string text = read_file(dir / "base.html") + read_file(dir / page);
  for (const std::string& fragment : web::page_fragments()) text += read_file(dir / (fragment + ".html"));
  // Group 1 is the bare name: {{#alert}}, {{/alert}} and {{{alert}}} all give alert. Partial tags
  // such as {{> content}} do not match, as > is not among the accepted signs, and neither do
  // dotted names.
  const std::regex tag(R"(\{\{[#^/{&]?\s*([A-Za-z_][A-Za-z0-9_]*)\s*\}?\}\})");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it) names.insert((*it)[1]);
  for (const char* taken : {"regex_search", "regex_findall", "content"}) names.erase(taken);
  for (const std::string& fragment : web::page_fragments()) names.erase(fragment);
  return names;
}

// The values render_page sets in every view, as they come from a fresh session.
void add_page_values(nlohmann::json& view) {
  // Has to run after a view is filled, since it overwrites names collected from the templates:
  // has_flashes, for example, would otherwise hold the sample text in one renderer's view.
  view["session_csrf"] = {{"invoice_templates", ""}, {"clear_db", ""}, {"shutdown", ""}};
  view["flashes"] = nlohmann::json::array();
  view["has_flashes"] = false;
  view["ksef_logged_in"] = false;
}

TEST(PageTemplates, EveryPageRendersAsWithPartialsUnderViewsThatOpenAndCloseEverySection) {
  const fs::path dir = testsupport::source_dir() / "templates";
  std::vector<std::string> pages;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const std::string stem = entry.path().stem().string();
    const auto& fragments = web::page_fragments();
    // The frame and the fragments are not pages; any other file in the directory is taken for one.
    if (name == "base.html" || std::find(fragments.begin(), fragments.end(), stem) != fragments.end()) continue;
    pages.push_back(name);
  }
  // Without this an empty or wrong directory would pass, as the loop below would compare nothing.
  ASSERT_GE(pages.size(), 10u);
  for (const std::string& page : pages) {
    const std::set<std::string> names = names_in(dir, page);
    nlohmann::json texts = nlohmann::json::object(), falses = nlohmann::json::object(), lists = nlohmann::json::object();
    for (const std::string& name : names) {
      // The characters need HTML escaping, so a mix-up of escaped and raw tags shows, and the line
      // break with spaces would reveal changed indentation.
      texts[name] = "a<b>&\"c\"\n  d";
      falses[name] = false;
    }
    // A separate loop, because the array copies texts and falses, which must be complete by then.
    // Each section over a list runs twice, once with texts and once with falses.
    for (const std::string& name : names) lists[name] = nlohmann::json::array({texts, falses});
    // The views are missing names, texts, falses and lists; inverted sections open under the first
    // and third. Each view is a copy, so the added page values do not reach the next page's data.
    for (nlohmann::json view : {nlohmann::json::object(), texts, falses, lists}) {
      add_page_values(view);
      web::Session session;
      EXPECT_EQ(web::render_page(dir, page, view, session), render_with_partials(dir, page, view)) << page;
      // A second time from the parsed template kept for the next request.
      web::Session again;
      EXPECT_EQ(web::render_page(dir, page, view, again), render_with_partials(dir, page, view)) << page;
    }
  }
}

TEST(PageTemplates, ChangedTemplateFileIsReadAgainAndAMissingFragmentFailsOnlyWhenRendered) {
  testsupport::TempDir tmp;
  const fs::path dir = tmp.path();
  auto write = [&](const std::string& name, const std::string& text) { testsupport::write_file(dir / name, text); };
  write("base.html", "<main>\n  {{> content}}\n</main>");
  write("page.html", "{{#alert}}{{> update_alert_box}}{{/alert}}[{{title}}]");
  web::Session s1;
  // With no alert in the view the section stays closed, so the fragment file that does not exist
  // yet is not needed.
  EXPECT_EQ(web::render_page(dir, "page.html", {{"title", "A"}}, s1), "<main>\n  [A]\n</main>");
  EXPECT_THROW(web::render_page(dir, "page.html", {{"alert", true}}, s1), std::runtime_error);
  write("update_alert_box.html", "!{{title}}!");
  // The earlier failure must not be remembered: the fragment now gives !B! and the page's own text
  // [B] follows it.
  EXPECT_EQ(web::render_page(dir, "page.html", {{"alert", true}, {"title", "B"}}, s1), "<main>\n  !B![B]\n</main>");
  // The new text also differs in length, 28 bytes after 53, so the change is visible even if both
  // writes get the same file time.
  write("page.html", "changed {{title}} and longer");
  EXPECT_EQ(web::render_page(dir, "page.html", {{"title", "C"}}, s1), "<main>\n  changed C and longer\n</main>");
}

}  // namespace
