/*
 * Turns a JSON view and mustache page files into HTML text. render_page adds the session's values
 * to the view, converts it into mustache data and hands it to render_cached_page, which borrows a
 * parsed template from a shared pool, renders it and puts it back. When the pool has no current
 * template, PageText joins base.html, the page and its fragments into one text, parsed as a whole.
 * The mutex guards the pool, while the data is built afresh for each call. render_template_text
 * goes a shorter way: it parses its text every time and uses neither pool nor fragments.
 */
#include "web/render.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <kainjow/mustache.hpp>

#include "core/text.h"
#include "web/csrf.h"
#include "web/ksef_login.h"
#include "web/template_filters.h"

namespace web {
namespace {

namespace mu = kainjow::mustache;

// Binary mode keeps the file's bytes, line ends included, as they are. An empty file gives an
// empty string; one that cannot be opened throws with the bare file name, not its directory.
std::string read_template(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Brak szablonu strony: " + path.filename().string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string number_text(const nlohmann::json& v) {
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
  char buf[64];
  // Gives the shortest text that reads back as the same double, whatever the locale: 0.1 becomes
  // "0.1" and 2.0 becomes "2". No terminating zero is written, so the string must be cut at
  // res.ptr.
  auto res = std::to_chars(buf, buf + sizeof buf, v.get<double>());
  return std::string(buf, res.ptr);
}

// Copies the JSON tree recursively into the renderer's own types. Mustache data has no number
// type, so numbers go in as text.
mu::data to_data(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::object: {
      mu::data obj{mu::data::type::object};
      for (auto it = v.begin(); it != v.end(); ++it) obj.set(it.key(), to_data(it.value()));
      return obj;
    }
    case nlohmann::json::value_t::array: {
      mu::data list{mu::data::type::list};
      for (const auto& item : v) list.push_back(to_data(item));
      return list;
    }
    case nlohmann::json::value_t::string:
      return mu::data(v.get<std::string>());
    case nlohmann::json::value_t::boolean:
      return mu::data(v.get<bool>());
    case nlohmann::json::value_t::null:
      // False makes a section over a null value be skipped and its inverted section be rendered.
      return mu::data(false);
    default:
      return mu::data(number_text(v));
  }
}

// A section lambda's body holds the pattern on its first line and the text after it:
// {{#regex_search}}(\d+)\n{{value}}{{/regex_search}}.
std::pair<std::string, std::string> split_filter_body(const std::string& body, const mu::renderer& render) {
  size_t nl = body.find('\n');
  if (nl == std::string::npos) return {body, ""};
  // The pattern is cut from the raw body and the renderer sees just the text after it, so a regex
  // is not read as template tags.
  return {body.substr(0, nl), render(body.substr(nl + 1))};
}

void add_filters(mu::data& data) {
  data.set("regex_search", mu::lambda2{[](const std::string& body, const mu::renderer& render) {
             auto [pattern, text] = split_filter_body(body, render);
             return regex_search(text, pattern);
           }});
  data.set("regex_findall", mu::lambda2{[](const std::string& body, const mu::renderer& render) {
             auto [pattern, text] = split_filter_body(body, render);
             std::string joined;
             // The groups of all matches are flattened into one list: {{"1", "2"}, {"3"}} becomes
             // "1, 2, 3".
             for (const auto& groups : regex_findall(text, pattern)) {
               for (const auto& g : groups) {
                 if (!joined.empty()) joined += ", ";
                 joined += g;
               }
             }
             return joined;
           }});
}

std::string render_checked(const std::string& text, mu::data& data) {
  mu::mustache tmpl{text};
  if (!tmpl.is_valid()) throw std::runtime_error("Bledny szablon strony: " + tmpl.error_message());
  std::string out = tmpl.render(data);
  // Rendering can record an error of its own, for example from a template text parsed while it
  // runs, so validity is checked a second time.
  if (!tmpl.is_valid()) throw std::runtime_error("Bledny szablon strony: " + tmpl.error_message());
  return out;
}

// Bounds the nesting of expand, so a fragment that includes itself, directly or through another,
// ends. base.html is depth 0, the page 1, a fragment in the page 2.
constexpr int MAX_FRAGMENT_DEPTH = 8;

bool is_fragment(const std::string& name) {
  const auto& fragments = page_fragments();
  return std::find(fragments.begin(), fragments.end(), name) != fragments.end();
}

// A template file as last read, known by its modification time and size.
struct TemplateFile {
  std::filesystem::path path;
  std::filesystem::file_time_type modified;
  std::uintmax_t size = 0;
};

// Uses the error_code overloads, so a file that is gone gives nullopt instead of an exception;
// unchanged() takes that as a change.
std::optional<TemplateFile> stamp_of(const std::filesystem::path& path) {
  std::error_code ec;
  const auto modified = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  return TemplateFile{path, modified, size};
}

// The page inside base.html as one template text: each {{> name}} of the page or a fragment is
// replaced by that file's text. The renderer gives a partial's text no indentation of its own
// and renders it in the place and context of its tag, so the text renders as the partials do; it
// is only parsed once. A fragment whose file is missing keeps its tag and fails as before, when
// it is rendered.
class PageText {
 public:
  PageText(const std::filesystem::path& dir, const std::string& page) : dir_(dir), page_(page) {
    text_ = expand(read(dir_ / "base.html"), 0);
  }
  const std::string& text() const { return text_; }
  const std::vector<TemplateFile>& files() const { return files_; }

 private:
  std::string read(const std::filesystem::path& path) {
    std::string text = read_template(path);
    if (auto stamp = stamp_of(path)) files_.push_back(*stamp);
    return text;
  }

  // Copies the text up to each tag, then the expanded file in the tag's place. For "a{{> content
  // }}b" open is 1, close is 13 and the name is trimmed to "content"; at moves to 15, so copying
  // goes on with "b".
  std::string expand(const std::string& text, int depth) {
    std::string out;
    size_t at = 0;
    for (size_t open; (open = text.find("{{>", at)) != std::string::npos;) {
      const size_t close = text.find("}}", open);
      // An unclosed tag ends the search; the append after the loop copies it unchanged, for the
      // parser to judge.
      if (close == std::string::npos) break;
      const std::string name = core::trim(text.substr(open + 3, close - open - 3));
      out.append(text, at, open - at);
      at = close + 2;
      std::filesystem::path file;
      if (name == "content") {
        // The tag is dropped, since at is already past it. Without this base.html would be
        // expanded into itself until the depth limit.
        if (page_ == "base.html") continue;  // the frame alone: an empty page
        file = dir_ / page_;
      } else if (is_fragment(name) && std::filesystem::exists(dir_ / (name + ".html"))) {
        file = dir_ / (name + ".html");
      }
      // The file is empty for a name that is neither content nor a known fragment, and for a
      // fragment without a file. The tag is then copied as written and left to the renderer.
      if (file.empty() || depth >= MAX_FRAGMENT_DEPTH) {
        out.append(text, open, at - open);
        continue;
      }
      out += expand(read(file), depth + 1);
    }
    out.append(text, at, std::string::npos);
    return out;
  }

  std::filesystem::path dir_;
  std::string page_;
  std::vector<TemplateFile> files_;
  std::string text_;
};

// Parsed page templates kept for the next request, as few per page as requests render it at
// once: rendering keeps its state in the parsed template, so a request takes one out and gives
// it back. A page is parsed again when any of its files has changed.
struct ParsedPage {
  std::vector<TemplateFile> files;
  std::unique_ptr<mu::mustache> tmpl;
};
constexpr size_t KEPT_PER_PAGE = 4;
// Held just while the map is read or changed. Checking files, parsing and rendering run outside
// it, so a slow page does not hold up other requests.
std::mutex PARSED_PAGES_MUTEX;
// The key is the directory and page joined as a path, so the same page name under two template
// directories has separate entries.
std::map<std::string, std::vector<ParsedPage>> PARSED_PAGES;

// Compares two recorded lists by position without touching the disk. This works because expand
// reads files in the order of their tags, base.html first.
bool same_files(const std::vector<TemplateFile>& a, const std::vector<TemplateFile>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].path != b[i].path || a[i].modified != b[i].modified || a[i].size != b[i].size) return false;
  return true;
}

bool unchanged(const std::vector<TemplateFile>& files) {
  for (const TemplateFile& f : files) {
    const auto now = stamp_of(f.path);
    if (!now || now->modified != f.modified || now->size != f.size) return false;
  }
  return true;
}

ParsedPage take_parsed_page(const std::filesystem::path& dir, const std::string& page, const std::string& key) {
  std::optional<ParsedPage> kept;
  {
    std::lock_guard lock(PARSED_PAGES_MUTEX);
    auto it = PARSED_PAGES.find(key);
    if (it != PARSED_PAGES.end() && !it->second.empty()) {
      // Moved out and popped under the lock, so no two requests hold the same template.
      kept = std::move(it->second.back());
      it->second.pop_back();
    }
  }
  // A kept template with a changed file is dropped here and the page is read again. Others from
  // the same old files stay in the pool until give_back clears them.
  if (kept && unchanged(kept->files)) return std::move(*kept);
  PageText text(dir, page);
  auto tmpl = std::make_unique<mu::mustache>(text.text());
  if (!tmpl->is_valid()) throw std::runtime_error("Bledny szablon strony: " + tmpl->error_message());
  return ParsedPage{text.files(), std::move(tmpl)};
}

void give_back(const std::string& key, ParsedPage parsed) {
  std::lock_guard lock(PARSED_PAGES_MUTEX);
  auto& kept = PARSED_PAGES[key];
  // Kept ones read from older files are of no more use.
  if (!kept.empty() && !same_files(kept.front().files, parsed.files)) kept.clear();
  // All templates in one list come from the same files, because a mismatch with the first one
  // clears the list beforehand. With five requests at once on an empty list, the fifth template
  // returned is discarded.
  if (kept.size() < KEPT_PER_PAGE) kept.push_back(std::move(parsed));
}

std::string render_cached_page(const std::filesystem::path& dir, const std::string& page, mu::data& data) {
  const std::string key = (dir / page).string();
  ParsedPage parsed = take_parsed_page(dir, page, key);
  std::string out = parsed.tmpl->render(data);
  // A throw here or in render skips give_back, so a template with a recorded error is destroyed
  // rather than reused.
  if (!parsed.tmpl->is_valid()) throw std::runtime_error("Bledny szablon strony: " + parsed.tmpl->error_message());
  give_back(key, std::move(parsed));
  return out;
}

// Unknown categories fall to "info"; the "message" category flashed by clear_database is one of
// them.
const char* alert_class(const std::string& category) {
  if (category == "success") return "success";
  if (category == "warning") return "warning";
  if (category == "danger" || category == "error") return "danger";
  return "info";
}

}  // namespace

// A name listed here is both expanded by PageText and registered as a partial by render_page, and
// its file must be called name + ".html". The list is a function static, so the returned reference
// stays valid.
const std::vector<std::string>& page_fragments() {
  static const std::vector<std::string> FRAGMENTS = {"stworz_szablon_button", "fa3_formularz_accordion", "filtered_list_page",
                                                     "filtered_print_page",   "update_alert_box",        "draft_status_badge",
                                                     "draft_invoice_cells"};
  return FRAGMENTS;
}

std::string render_template_text(const std::string& text, const nlohmann::json& view) {
  // Anything but an object counts as an empty view. The filters are set after the conversion, so
  // they replace view keys of the same name.
  mu::data data = to_data(view.is_object() ? view : nlohmann::json::object());
  add_filters(data);
  return render_checked(text, data);
}

std::string render_page(const std::filesystem::path& templates_dir, const std::string& page,
                        const nlohmann::json& view, Session& session) {
  nlohmann::json full = view.is_object() ? view : nlohmann::json::object();
  // Set after the view is copied, so these keys and the ones below win over equal names from a
  // handler.
  full["session_csrf"] = {
      {"invoice_templates", session.get(INVOICE_TEMPLATES_CSRF)},
      {"clear_db", session.get(CLEAR_DB_CSRF)},
      {"shutdown", session.get(SHUTDOWN_CSRF)},
  };
  nlohmann::json flashes = nlohmann::json::array();
  for (const auto& f : session.take_flashes()) {
    flashes.push_back({{"category", f.category}, {"alert_class", alert_class(f.category)}, {"text", f.text}});
  }
  full["flashes"] = flashes;
  full["has_flashes"] = !flashes.empty();
  // The page learns whether a token exists, not the token itself.
  full["ksef_logged_in"] = session.has(KSEF_ACCESS_TOKEN_KEY);

  mu::data data = to_data(full);
  add_filters(data);
  for (const std::string& fragment : page_fragments()) {
    // Runs when the renderer meets a tag that PageText left in the text; a missing file then
    // throws from read_template. The lambda owns copies of the directory and the name.
    data.set(fragment, mu::partial{[templates_dir, fragment] { return read_template(templates_dir / (fragment + ".html")); }});
  }
  return render_cached_page(templates_dir, page, data);
}

}  // namespace web
