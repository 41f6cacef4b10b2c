// Page rendering: a page template from templates/ rendered inside the shared frame base.html,
// with the values every page can read (the session's stable CSRF tokens and the flash messages).
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "web/session.h"

namespace web {

// Renders templates/<page> with the handler's view (a JSON object) inside base.html. Taking the
// page's message area empties the session's flash messages. Throws std::runtime_error when a
// template is missing or malformed.
std::string render_page(const std::filesystem::path& templates_dir, const std::string& page,
                        const nlohmann::json& view, Session& session);

// The fragments no handler renders by itself, by name: pages include them as {{> name}}.
const std::vector<std::string>& page_fragments();

// Renders one template text with a view, no frame (used for fragments and in tests).
std::string render_template_text(const std::string& text, const nlohmann::json& view);

}  // namespace web
