#include "web/tables/list_query.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <optional>

#include <SQLiteCpp/Statement.h>

#include "core/text.h"
#include "web/invoice_db.h"

namespace web::tables {
namespace {

// Large enough for any real list, small enough that (page - 1) * per_page stays in range.
constexpr long long MAX_PAGE = 1'000'000'000;
constexpr long long MAX_PER_PAGE = 1'000'000;

std::optional<long long> whole_number(const std::string& text) {
  std::string t = core::trim(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  long long value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

const std::string* first_value(const QueryParams& query, const std::string& name) {
  auto it = query.find(name);
  return it == query.end() ? nullptr : &it->second;
}

long long number_param(const QueryParams& query, const std::string& name, long long fallback) {
  const std::string* v = first_value(query, name);
  if (!v) return fallback;
  return whole_number(*v).value_or(fallback);
}

nlohmann::json parse_meta(const std::string& stored) {
  std::string text = invoice_db::decrypt_value(stored);
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  return parsed.is_object() ? parsed : nlohmann::json::object();
}

std::string storage_date_key(const MetaRow& row) {
  auto it = row.meta.find("permanentStorageDate");
  return it != row.meta.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The WHERE clause shared by the filtered count and the page, with its bound values.
struct Filter {
  std::string where;
  std::vector<std::string> values;
};

Filter list_filter(const std::string& subject, const ListQuery& query, const std::string& window_start) {
  Filter f{"typ = ?", {subject}};
  if (!query.show_all) {
    f.where += " AND permanent_storage_date >= ?";
    f.values.push_back(window_start);
  }
  if (!query.selected_nips.empty()) {
    f.where += " AND nip IN (";
    for (size_t i = 0; i < query.selected_nips.size(); ++i) {
      f.where += i ? ", ?" : "?";
      f.values.push_back(query.selected_nips[i]);
    }
    f.where += ")";
  }
  return f;
}

void bind_all(SQLite::Statement& q, const std::vector<std::string>& values) {
  for (size_t i = 0; i < values.size(); ++i) q.bind(static_cast<int>(i + 1), values[i]);
}

long long count_rows(SQLite::Database& db, const Filter& f) {
  SQLite::Statement q(db, "SELECT COUNT(*) FROM faktury_meta WHERE " + f.where);
  bind_all(q, f.values);
  q.executeStep();
  return q.getColumn(0).getInt64();
}

}  // namespace

ListQuery parse_list_query(const QueryParams& query, bool reads_selected_nips) {
  ListQuery q;
  q.page = std::clamp(number_param(query, "page", 1), 1LL, MAX_PAGE);
  q.per_page = number_param(query, "per_page", DEFAULT_PER_PAGE);
  if (q.per_page <= 0) q.per_page = DEFAULT_PER_PAGE;
  q.per_page = std::min(q.per_page, MAX_PER_PAGE);
  const std::string* show_all = first_value(query, "show_all");
  q.show_all = show_all && *show_all == "1";
  q.sort_col = number_param(query, "sort_col", 1);
  if (const std::string* dir = first_value(query, "sort_dir")) q.sort_dir = *dir;
  if (reads_selected_nips) {
    auto [from, to] = query.equal_range("selected_nips");
    for (auto it = from; it != to; ++it) {
      if (!it->second.empty()) q.selected_nips.push_back(it->second);
    }
  }
  return q;
}

std::string window_start_date(std::chrono::system_clock::time_point now) {
  std::time_t t = std::chrono::system_clock::to_time_t(now - std::chrono::hours(24 * WINDOW_DAYS));
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &utc);
  return buf;
}

ListPage select_list_page(const std::string& subject, const ListQuery& query, const std::string& window_start) {
  ListPage page;
  auto db = invoice_db::get_db_connection();
  Filter filter = list_filter(subject, query, window_start);
  page.total_count = count_rows(*db, filter);
  page.all_count = count_rows(*db, Filter{"typ = ?", {subject}});

  SQLite::Statement q(*db, "SELECT ksef_number, meta_json FROM faktury_meta WHERE " + filter.where +
                               " ORDER BY permanent_storage_date DESC LIMIT ? OFFSET ?");
  bind_all(q, filter.values);
  int next = static_cast<int>(filter.values.size()) + 1;
  q.bind(next, static_cast<int64_t>(query.per_page));
  q.bind(next + 1, static_cast<int64_t>((query.page - 1) * query.per_page));
  while (q.executeStep()) {
    std::string stored = q.getColumn(1).isNull() ? "" : q.getColumn(1).getString();
    page.rows.push_back({q.getColumn(0).getString(), parse_meta(stored)});
  }
  return page;
}

void sort_page_rows(std::vector<MetaRow>& rows, const ListQuery& query) {
  if (query.sort_col != 1) return;
  bool desc = query.sort_dir == "desc";
  std::stable_sort(rows.begin(), rows.end(), [desc](const MetaRow& a, const MetaRow& b) {
    return desc ? storage_date_key(b) < storage_date_key(a) : storage_date_key(a) < storage_date_key(b);
  });
}

}  // namespace web::tables
