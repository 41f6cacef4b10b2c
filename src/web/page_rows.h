// Pages whose tables list tens of thousands of rows (the statements, the filtered lists): the
// rows are written as HTML in code and the template engine renders only the rest of the page,
// around a mark that the rows then replace. The engine would copy the rows' values whole, look
// them up key by key through its contexts and copy a text of many megabytes more than once.
#pragma once
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "web/app.h"

namespace web {

// Appends the text escaped as the template engine escapes a {{value}}.
void append_escaped(std::string& out, std::string_view text);

// Sends `page` rendered with `view[rows_key]` (shown by the template as {{{rows_key}}}) standing
// for the rows, and the rows in its place.
void send_page_with_rows(const AppContext& ctx, httplib::Response& res, const std::string& page,
                         nlohmann::json& view, const std::string& rows_key, const std::string& rows);

}  // namespace web
