#include "web/page_rows.h"

#include "web/render.h"

namespace web {

namespace {

// Its "<" is escaped in every other text the page shows, so the mark is found only where the
// rows go.
constexpr std::string_view ROWS_MARK = "<page-rows>";
constexpr const char* HTML_CONTENT_TYPE = "text/html; charset=utf-8";

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
}

void send_page_with_rows(const AppContext& ctx, httplib::Response& res, const std::string& page,
                         nlohmann::json& view, const std::string& rows_key, const std::string& rows) {
  view[rows_key] = std::string(ROWS_MARK);
  const std::string text = render_page(ctx.templates_dir, page, view, current_session());
  const size_t mark = text.find(ROWS_MARK);
  if (mark == std::string::npos) {  // a page without the table
    res.set_content(text, HTML_CONTENT_TYPE);
    return;
  }
  res.set_content("", HTML_CONTENT_TYPE);
  res.body.reserve(text.size() - ROWS_MARK.size() + rows.size());
  res.body.append(text, 0, mark).append(rows).append(text, mark + ROWS_MARK.size());
}

}  // namespace web
