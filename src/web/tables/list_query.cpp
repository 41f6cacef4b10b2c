#include "web/tables/list_query.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <optional>

#include "core/text.h"
#include "db/connection.h"
#include "db/db_crypto.h"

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


// The columns a list's conditions read: the metadata rows themselves, or the counts per
// subject, payment mark and storage day that triggers keep (a day is on or after the window's
// start exactly when its storage date is).
struct ListColumns {
  const char* subject;
  const char* date;
  const char* paid;
};
constexpr ListColumns META_COLUMNS = {"m.typ", "m.permanent_storage_date", "m.paid"};
constexpr ListColumns DAY_COUNT_COLUMNS = {"typ", "day", "paid"};

// The WHERE clause shared by the filtered count and the page, with its bound values.
std::string list_where(const ListColumns& cols, const std::string& subject, const ListQuery& query,
                       const std::string& window_start, std::vector<std::string>& values) {
  std::string where = std::string(cols.subject) + " = ?";
  values = {subject};
  if (!query.show_all) {
    where += std::string(" AND ") + cols.date + " >= ?";
    values.push_back(window_start);
  }
  if (!query.selected_nips.empty()) {
    where += " AND m.nip IN (";
    for (size_t i = 0; i < query.selected_nips.size(); ++i) {
      where += i ? ", ?" : "?";
      values.push_back(query.selected_nips[i]);
    }
    where += ")";
  }
  // An invoice without its XML has no payment mark: it counts as to be paid.
  if (query.payment_filter == "oplacone") where += std::string(" AND ") + cols.paid + " = 1";
  else if (query.payment_filter == "nieoplacone") where += std::string(" AND ") + cols.paid + " = 0";
  return where;
}

// The sort runs over the whole list, so that paging walks through it in that order: the date
// column descends for "desc" and ascends for any other direction, and so does the due date,
// read from the stored document's extract (invoices without one, or without a due date, come
// last, newest first); other columns keep the newest storage date first.
std::string list_order(const ListQuery& query) {
  const char* dir = query.sort_dir == "desc" ? "DESC" : "ASC";
  if (query.sort_col == SORT_BY_DATE) return std::string(" ORDER BY m.permanent_storage_date ") + dir;
  if (query.sort_col == SORT_BY_DUE_DATE)
    return std::string(" ORDER BY COALESCE(e.due_date, '') = '', COALESCE(e.due_date, '') ") + dir + ", m.permanent_storage_date DESC";
  return " ORDER BY m.permanent_storage_date DESC";
}

// The extract's tab code is the subject's number ("Subject2" → "2"): the join uses its key.
constexpr const char* DUE_DATE_JOIN =
    " LEFT JOIN faktury_extract e ON e.typ = substr(m.typ, 8) AND e.ksef_number = m.ksef_number";

void bind_all(SQLite::Statement& q, const std::vector<std::string>& values) {
  for (size_t i = 0; i < values.size(); ++i) q.bind(static_cast<int>(i + 1), values[i]);
}

long long count_rows(SQLite::Database& conn, const ListSql& sql) {
  SQLite::Statement q(conn, sql.count_sql);
  bind_all(q, sql.values);
  q.executeStep();
  return q.getColumn(0).getInt64();
}

void select_rows(SQLite::Database& conn, const ListSql& sql, std::vector<MetaRow>& rows) {
  SQLite::Statement q(conn, sql.page_sql);
  bind_all(q, sql.values);
  int next = static_cast<int>(sql.values.size()) + 1;
  q.bind(next, static_cast<int64_t>(sql.limit));
  q.bind(next + 1, static_cast<int64_t>(sql.offset));
  while (q.executeStep()) rows.push_back({q.getColumn(0).getString(), q.getColumn(1).isNull() ? "" : q.getColumn(1).getString()});
}

}  // namespace

nlohmann::json read_meta(const std::string& stored) {
  std::string text = db::decrypt_value(stored);
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  return parsed.is_object() ? parsed : nlohmann::json::object();
}

ListQuery parse_list_query(const QueryParams& query, bool reads_selected_nips, const std::string& payment_filter) {
  ListQuery q;
  q.page = std::clamp(number_param(query, "page", 1), 1LL, MAX_PAGE);
  q.per_page = number_param(query, "per_page", DEFAULT_PER_PAGE);
  if (q.per_page <= 0) q.per_page = DEFAULT_PER_PAGE;
  q.per_page = std::min(q.per_page, MAX_PER_PAGE);
  const std::string* show_all = first_value(query, "show_all");
  q.show_all = show_all && *show_all == "1";
  q.sort_col = number_param(query, "sort_col", 1);
  if (const std::string* dir = first_value(query, "sort_dir")) q.sort_dir = *dir;
  if (payment_filter == "oplacone" || payment_filter == "nieoplacone") q.payment_filter = payment_filter;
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

ListSql list_sql(const std::string& subject, const ListQuery& query, const std::string& window_start) {
  ListSql sql;
  const std::string where = list_where(META_COLUMNS, subject, query, window_start, sql.values);
  // The supplier filter needs the rows themselves; every other list is counted by day.
  if (query.selected_nips.empty()) {
    std::vector<std::string> same_values;
    sql.count_sql = "SELECT COALESCE(SUM(n), 0) FROM faktury_meta_day_counts WHERE " +
                    list_where(DAY_COUNT_COLUMNS, subject, query, window_start, same_values);
  } else {
    sql.count_sql = "SELECT COUNT(*) FROM faktury_meta m WHERE " + where;
  }
  const std::string join = query.sort_col == SORT_BY_DUE_DATE ? DUE_DATE_JOIN : "";
  sql.page_sql = "SELECT m.ksef_number, m.meta_json FROM faktury_meta m" + join + " WHERE " + where + list_order(query) +
                 " LIMIT ? OFFSET ?";
  sql.limit = query.per_page;
  sql.offset = (query.page - 1) * query.per_page;
  return sql;
}

ListPage select_list_page(const std::string& subject, const ListQuery& query, const std::string& window_start) {
  ListQuery every_row;
  every_row.show_all = true;
  const ListSql filtered = list_sql(subject, query, window_start);
  const ListSql all = list_sql(subject, every_row, window_start);
  return db::with_db([&](SQLite::Database& conn) {
    ListPage page;
    page.total_count = count_rows(conn, filtered);
    page.all_count = count_rows(conn, all);
    select_rows(conn, filtered, page.rows);
    return page;
  });
}

}  // namespace web::tables
