// The dashboard: the requested tab's invoice table with its paging, the KSeF login state,
// the counters and the synchronisation actions.
#include <algorithm>

#include "core/config_manager.h"
#include "core/polish_plural.h"
#include "web/app.h"
#include "db/meta_store.h"
#include "sync/sync_settings.h"
#include "update/release_notice.h"
#include "update/version.h"
#include "web/dashboard_queries.h"
#include "web/ksef_login.h"
#include "web/query_links.h"
#include "web/routes.h"
#include "web/tables/tab_family.h"

namespace web {
namespace {

constexpr int LAST_INVOICES = 5;
// Counted on each side of the current page, so the middle block holds up to five numbers.
constexpr long long PAGING_NEIGHBOURS = 2;

const char* tab_icon(const std::string& tab) {
  if (tab == "1") return "fa-arrow-up-right-from-square";
  if (tab == "2") return "fa-cart-shopping";
  if (tab == "3") return "fa-users";
  return "fa-user-shield";
}

// The fallback stands for an absent parameter. One that is present but empty, as in "?tab=", gives
// the empty string.
std::string query_value(const httplib::Request& req, const char* name, const std::string& fallback) {
  return req.has_param(name) ? req.get_param_value(name) : fallback;
}

// The part shared by update_alert and update_check_pending, so both forms of the notice offer the
// same links.
nlohmann::json notice_links() {
  return {{"verified_download_url", "/api/download-update"},
          {"start_update_url", "/api/start-update"},
          {"current_version", update::APP_VERSION}};
}

// The notice of the last finished release check; null without a newer release.
nlohmann::json update_alert(const update::ReleaseNotice& notice) {
  if (!notice.last || !notice.last->has_update) return nullptr;
  nlohmann::json alert = notice_links();
  alert["latest_version"] = notice.last->latest_version;
  alert["download_url"] = notice.last->download_url;
  alert["sha256"] = notice.last->sha256;
  return alert;
}

// While the first check still runs: the same notice, hidden until the page's script has the answer.
nlohmann::json update_check_pending(const update::ReleaseNotice& notice) {
  // Needs the absence of the very answer that update_alert requires, so for one notice at most one
  // of the two is not null.
  if (!notice.checking || notice.last) return nullptr;
  nlohmann::json pending = notice_links();
  pending["pending"] = true;
  return pending;
}

// Division rounded up: 11 rows at 5 per page give (11 + 4) / 5 = 3 pages, 10 rows give 2 and no
// rows give 0. A page size of zero or less gives 0 instead of a division by zero.
long long total_pages(long long count, long long per_page) { return per_page > 0 ? (count + per_page - 1) / per_page : 0; }

// The keys are built from each tab's label, so a renamed label also changes the names the template
// has to read.
nlohmann::json stats() {
  nlohmann::json s = nlohmann::json::object();
  for (const auto& spec : tables::tab_specs()) {
    s[std::string("count_") + spec.label] = std::to_string(count_faktury_of_tab(spec.tab));
    s[std::string("sum_") + spec.label] = "0";
  }
  return s;
}

void add_last_invoices(nlohmann::json& view) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& inv : get_last_faktury(LAST_INVOICES)) {
    list.push_back({{"ksef_number", inv.ksef_number}, {"typ", inv.typ}});
  }
  // The first number and the emptiness flag must be taken before the list is moved into the view
  // below.
  view["last_xml"] = list.empty() ? nlohmann::json(nullptr) : list[0]["ksef_number"];
  view["has_last_invoices"] = !list.empty();
  view["last_invoices"] = std::move(list);
}

// Hands the request's own parameters to link_with together with the new page number, so the link
// stays within the current list.
nlohmann::json page_link(const httplib::Request& req, long long page, const std::string& text, bool active) {
  return {{"href", link_with("/", req.params, {{"page", std::to_string(page)}})},
          {"text", text},
          {"active", active}};
}

// Previous, a few numbers around the current page, next.
nlohmann::json paging(const httplib::Request& req, long long page, long long pages) {
  // Page 5 of 10 gives «, 1, 3 4 5 6 7, 10, »: the window runs from 5 - 2 to 5 + 2, and the first
  // and last page are added just when the window does not reach them, so no number appears twice.
  // Page 2 of 3 gives «, 1 2 3, ». With one page or none, show is false and the links stay empty.
  nlohmann::json p = {{"show", pages > 1}, {"links", nlohmann::json::array()}};
  if (pages <= 1) return p;
  if (page > 1) p["links"].push_back(page_link(req, page - 1, "«", false));
  long long from = std::max(1LL, page - PAGING_NEIGHBOURS), to = std::min(pages, page + PAGING_NEIGHBOURS);
  if (from > 1) p["links"].push_back(page_link(req, 1, "1", false));
  for (long long i = from; i <= to; ++i) p["links"].push_back(page_link(req, i, std::to_string(i), i == page));
  if (to < pages) p["links"].push_back(page_link(req, pages, std::to_string(pages), false));
  if (page < pages) p["links"].push_back(page_link(req, page + 1, "»", false));
  return p;
}

// The value is what the payment_filter parameter carries; the label is the button's text.
struct PaymentChoice {
  const char* value;
  const char* label;
};
constexpr PaymentChoice PAYMENT_CHOICES[] = {{"wszystkie", "Wszystkie"}, {"nieoplacone", "Do zapłaty"}, {"oplacone", "Opłacone"}};

// The payment filter's buttons: links to the first page of the same list filtered so.
nlohmann::json payment_links(const httplib::Request& req, const std::string& current) {
  // Each link goes back to page 1, because the current page number may not exist in the list
  // filtered another way. The button whose value equals the current filter is marked active.
  nlohmann::json links = nlohmann::json::array();
  for (const auto& choice : PAYMENT_CHOICES)
    links.push_back({{"value", choice.value},
                     {"label", choice.label},
                     {"active", current == choice.value},
                     {"href", link_with("/", req.params, {{"payment_filter", choice.value}, {"page", "1"}})}});
  return links;
}

// "faktur" after "z": "3 z 1 faktury", "3 z 148 faktur".
std::string of_invoices(long long count) { return std::to_string(count) + (count == 1 ? " faktury" : " faktur"); }

void add_tab_values(nlohmann::json& view, const httplib::Request& req, const std::string& tab,
                    const std::string& payment_filter) {
  // Every tab's keys get a neutral value first, since just the requested tab is rendered below;
  // the template thus finds the keys of the other tabs too.
  for (const auto& spec : tables::tab_specs()) {
    std::string label = spec.label;
    view["table_html" + std::string(spec.tab)] = "";
    for (const char* suffix : {"_total_count", "_page", "_total_pages", "_per_page"}) view[label + suffix] = nullptr;
  }
  view["all_invoices_count"] = "0";
  view["show_all_active"] = false;
  view["has_table"] = false;

  const tables::TabSpec* spec = tables::find_tab_spec(tab);
  // An unknown tab keeps the neutral values: has_table stays false, and neither "list" nor
  // "table_html" is set.
  if (!spec) return;
  tables::TabTable table = tables::render_tab_table(*spec, req.params, payment_filter);
  long long pages = total_pages(table.total_count, table.per_page);
  std::string label = spec->label;
  view["table_html" + std::string(spec->tab)] = table.html;
  view[label + "_total_count"] = std::to_string(table.total_count);
  view[label + "_page"] = std::to_string(table.page);
  view[label + "_total_pages"] = std::to_string(pages);
  view[label + "_per_page"] = std::to_string(table.per_page);
  view["all_invoices_count"] = std::to_string(table.all_count);
  view["show_all_active"] = table.show_all;
  view["has_table"] = true;
  // The same HTML as under the tab's own key, so the template can show the current table without
  // knowing its tab.
  view["table_html"] = table.html;
  // Any other value, "wszystkie" or an unknown word, counts as no payment filter, and the button
  // for all invoices is shown as active.
  const bool filtered_by_payment = payment_filter == "oplacone" || payment_filter == "nieoplacone";
  // Tells the template why a list is empty. With 148 invoices in the tab and none listed,
  // hidden_by_filter is set if a payment filter or show_all is on, otherwise hidden_by_window; the
  // two exclude each other. beyond_last means there are rows, but the asked page lies past them:
  // 12 rows at 5 per page make 3 pages, so page 4 sets it. The show_all link flips the present
  // state and returns to page 1.
  view["list"] = {
      {"total_count", std::to_string(table.total_count)},
      {"all_count_text", of_invoices(table.all_count)},
      {"page", std::to_string(table.page)},
      {"total_pages", std::to_string(pages)},
      {"pages_text", core::count_with_noun(pages, "stronę", "strony", "stron")},
      {"is_empty", table.total_count == 0},
      {"tab_is_empty", table.all_count == 0},
      {"beyond_last", table.total_count > 0 && table.page > pages},
      {"hidden_by_window", table.total_count == 0 && table.all_count > 0 && !table.show_all && !filtered_by_payment},
      {"hidden_by_filter", table.total_count == 0 && table.all_count > 0 && (table.show_all || filtered_by_payment)},
      {"payment_filters", payment_links(req, filtered_by_payment ? payment_filter : "wszystkie")},
      {"paging", paging(req, table.page, pages)},
      {"show_all_href", link_with("/", req.params, {{"show_all", table.show_all ? "" : "1"}, {"page", "1"}})},
  };
}

// The links carry nothing but the tab, so changing tabs drops the page and filters, and the target
// tab's own defaults apply. An unknown current tab leaves none active.
nlohmann::json tab_nav(const std::string& current) {
  nlohmann::json tabs = nlohmann::json::array();
  for (const auto& spec : tables::tab_specs()) {
    tabs.push_back({{"tab", spec.tab},
                    {"title", invoice_sync::tab_title(spec.tab)},
                    {"icon", tab_icon(spec.tab)},
                    {"active", current == spec.tab},
                    {"href", std::string("/?tab=") + spec.tab}});
  }
  return tabs;
}

// The tabs that have no invoice yet, by title: "Pobierz z KSeF" starts them from the date field.
nlohmann::json tabs_without_invoices() {
  nlohmann::json titles = nlohmann::json::array();
  for (const auto& spec : tables::tab_specs())
    if (!db::has_invoices_of_subject(spec.subject)) titles.push_back(invoice_sync::tab_title(spec.tab));
  return titles;
}

// Expects an array of strings, as tabs_without_invoices builds it; another element type would
// throw. Two titles A and B give "A, B", an empty array gives "".
std::string joined(const nlohmann::json& texts) {
  std::string out;
  for (const auto& t : texts) out += (out.empty() ? "" : ", ") + t.get<std::string>();
  return out;
}

// Gathers everything the page shows into one view: the session and configuration first, then the
// release notice, and finally the last invoices and the tab's table, which are added to the
// finished object before it is sent.
void show_dashboard(const AppContext& ctx, const httplib::Request& req, httplib::Response& res) {
  Session& session = current_session();
  auto& config = core::config_manager();
  // Without KSeF data there is nothing to list yet: the user starts on the settings page.
  if (!config.has_ksef_credentials()) {
    session.flash("Wprowadź dane do logowania KSeF", "warning");
    return redirect(res, "/ksef-settings");
  }
  std::string tab = query_value(req, "tab", "1");
  // Without a payment_filter parameter, tab 2 lists all invoices and every other tab the unpaid
  // ones.
  std::string payment_filter = query_value(req, "payment_filter", tab == "2" ? "wszystkie" : "nieoplacone");
  // Asked once and used twice: to decide whether the date field is shown and to name the tabs it
  // concerns.
  const nlohmann::json empty_tabs = tabs_without_invoices();
  auto seller = config.get_seller_defaults();
  auto creds = config.get_ksef_credentials();
  bool logged_in = session.has(KSEF_ACCESS_TOKEN_KEY);
  // The page never waits for the release server: it shows the last answer, and while the first
  // check still runs its script asks for the answer.
  update::refresh_release_notice();
  // One copy serves both notice values below. Reading the state twice could let a check finish in
  // between and make the two disagree. It is taken after the refresh, so a check that has just
  // begun can already show as running.
  const update::ReleaseNotice notice = update::release_notice();

  // ksef_nip comes from the stored configuration and logged_nip from the session's login, so the
  // two can differ; logged_nip is empty without a login. Missing seller defaults go in as null.
  nlohmann::json view = {{"title", "Pulpit"},
                         {"update_alert", update_alert(notice)},
                         {"update_check_pending", update_check_pending(notice)},
                         {"tab", tab},
                         {"payment_filter", payment_filter},
                         {"show_date_field", !empty_tabs.empty()},
                         {"date_field_tabs", joined(empty_tabs)},
                         {"is_logged_in", logged_in},
                         {"ksef_nip", creds ? creds->nip : ""},
                         {"logged_nip", logged_in ? session.get(KSEF_NIP_KEY) : ""},
                         {"stats", stats()},
                         {"missing_xml_count", std::to_string(db::get_missing_xml_count(tab))},
                         {"seller_defaults", seller ? *seller : nlohmann::json(nullptr)},
                         {"tabs", tab_nav(tab)}};
  add_last_invoices(view);
  add_tab_values(view, req, tab, payment_filter);
  send_page(ctx, res, "dashboard.html", view);
}

}  // namespace

void register_dashboard_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx) {
  // The handler holds its own shared_ptr, which keeps the context alive as long as the route is
  // registered.
  server.Get("/", [ctx](const httplib::Request& req, httplib::Response& res) { show_dashboard(*ctx, req, res); });
}

}  // namespace web
