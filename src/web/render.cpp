#include "web/render.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <kainjow/mustache.hpp>

#include "web/csrf.h"
#include "web/template_filters.h"

namespace web {
namespace {

namespace mu = kainjow::mustache;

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
  auto res = std::to_chars(buf, buf + sizeof buf, v.get<double>());
  return std::string(buf, res.ptr);
}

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
  if (!tmpl.is_valid()) throw std::runtime_error("Bledny szablon strony: " + tmpl.error_message());
  return out;
}

// Fragments no handler renders by itself; pages include them as {{> name}}.
constexpr const char* FRAGMENTS[] = {"stworz_szablon_button", "fa3_formularz_accordion", "filtered_list_page", "filtered_print_page",
                                     "update_alert_box", "draft_status_badge", "draft_invoice_cells"};

const char* alert_class(const std::string& category) {
  if (category == "success") return "success";
  if (category == "warning") return "warning";
  if (category == "danger" || category == "error") return "danger";
  return "info";
}

}  // namespace

std::string render_template_text(const std::string& text, const nlohmann::json& view) {
  mu::data data = to_data(view.is_object() ? view : nlohmann::json::object());
  add_filters(data);
  return render_checked(text, data);
}

std::string render_page(const std::filesystem::path& templates_dir, const std::string& page,
                        const nlohmann::json& view, Session& session) {
  nlohmann::json full = view.is_object() ? view : nlohmann::json::object();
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
  full["ksef_logged_in"] = session.has("access_token");

  mu::data data = to_data(full);
  add_filters(data);
  std::string content_text = page == "base.html" ? "" : read_template(templates_dir / page);
  data.set("content", mu::partial{[content_text] { return content_text; }});
  for (const char* fragment : FRAGMENTS) {
    data.set(fragment, mu::partial{[templates_dir, fragment] {
               return read_template(templates_dir / (std::string(fragment) + ".html"));
             }});
  }
  return render_checked(read_template(templates_dir / "base.html"), data);
}

}  // namespace web
