// The product catalogue: the page /katalog-towarow with its search, add, edit and delete (at
// most 50 products), and the read-only look-up the issue form uses to fill an invoice line.
#include <algorithm>
#include <string_view>

#include "core/decimal.h"
#include "core/text.h"
#include "db/product_store.h"
#include "web/app.h"
#include "web/csrf.h"
#include "web/form.h"
#include "web/page_forms.h"
#include "web/routes.h"

namespace web {
namespace {

// Serves the catalogue as a page and as JSON, both from the same search of the product table.
// Handlers make sure the table exists before they query it. A posted form passes the token check,
// then the field checks, and only then is it added or updated; refusals and successes alike become
// a flash message and a redirect back to the page, which draws the list and a new token.
constexpr const char* PAGE = "/katalog-towarow";
// The page gets this number, but the refusal text in save_product spells out 50, so change the two
// together.
constexpr std::int64_t PRODUCT_LIMIT = 50;

// Why the issue form would refuse the price a row takes from the catalogue; empty when it takes
// it: grosze at most, and no negative price.
std::string price_refusal(std::string_view price) {
  // Works on the typed text, counting the characters after the first comma or dot: "12,50" has 5 -
  // 2 - 1 = 2 and passes, "12,345" has 3 and is refused.
  const size_t separator = price.find_first_of(",.");
  if (separator != std::string_view::npos && price.size() - separator - 1 > 2)
    return "Cena netto może mieć najwyżej 2 miejsca po przecinku.";
  if (price.starts_with('-')) return "Cena netto nie może być ujemna.";
  return "";
}

// The price as the page shows it: two decimals with a decimal comma.
std::string price_text(const nlohmann::json& price) {
  // A product without a price gives an empty text, not "0,00"; a price of 12.5 gives "12,50".
  if (!price.is_number()) return "";
  std::string text = core::format_fixed(price.get<double>(), 2, core::Rounding::half_up);
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// Also answers a POST with an unknown action. It doesn't create the table itself, so callers must
// do that first.
void show_page(const AppContext& ctx, const httplib::Request& req, httplib::Response& res) {
  const std::string search = trim(form_value(req, "search"));
  nlohmann::json records = nlohmann::json::array();
  for (const auto& record : db::get_all_products(search)) {
    nlohmann::json view_record = page_record(record);
    view_record["price_text"] = empty_as_null(price_text(record["price_net"]));
    records.push_back(std::move(view_record));
  }
  nlohmann::json view = {{"title", "Katalog towarów i usług"},
                         {"products", records},
                         {"has_products", !records.empty()},
                         {"search", empty_as_null(search)},
                         {"product_limit", std::to_string(PRODUCT_LIMIT)},
                         {"csrf_token", rotate_csrf_token(current_session(), PRODUCTS_CSRF)}};
  send_page(ctx, res, "products.html", view);
}

void save_product(const AppContext& ctx, const httplib::Request& req, httplib::Response& res) {
  db::init_products_table();
  // On refusal the response has already been filled in, so nothing more may be sent here.
  if (!accept_page_form(req, res, PRODUCTS_CSRF, PAGE)) return;
  std::string action = trim(form_value(req, "action"));
  if (action.empty()) action = "add";
  if (action != "add" && action != "edit") return show_page(ctx, req, res);
  Session& session = current_session();
  db::ProductFields fields;
  fields.name = trim(form_value(req, "name"));
  if (fields.name.empty()) {
    session.flash("Nazwa towaru/usługi jest wymagana.", "danger");
    return redirect(res, PAGE);
  }
  // Unit and VAT rate are set only when the form carries the field, so a missing one keeps the
  // default of ProductFields, while one sent empty is stored as empty.
  if (has_form_value(req, "unit")) fields.unit = trim(form_value(req, "unit"));
  if (has_form_value(req, "vat_rate")) fields.vat_rate = trim(form_value(req, "vat_rate"));
  fields.pkwiu = trim(form_value(req, "pkwiu"));
  fields.gtu = trim(form_value(req, "gtu"));
  // An empty price is allowed and leaves price_net as ProductFields starts it.
  if (std::string price = trim(form_value(req, "price_net")); !price.empty()) {
    fields.price_net = core::parse_decimal_number(price);
    if (!fields.price_net) {
      session.flash("Cena netto musi być liczbą, np. 12,50 lub 12.50.", "danger");
      return redirect(res, PAGE);
    }
    // Checks the text because the parsed number no longer shows how many decimals were typed:
    // "12,500" is refused although it equals 12.5.
    if (const std::string refusal = price_refusal(price); !refusal.empty()) {
      session.flash(refusal, "danger");
      return redirect(res, PAGE);
    }
  }
  if (action == "add") {
    // The limit holds for adding only: with 49 products one more fits, with 50 it is refused, and
    // editing still works.
    if (db::count_products() >= PRODUCT_LIMIT) {
      session.flash("Osiągnięto limit 50 pozycji w katalogu. Usuń nieużywane pozycje.", "danger");
      return redirect(res, PAGE);
    }
    db::add_product(fields);
    session.flash("Towar/usługa \"" + fields.name + "\" został dodany!", "success");
    return redirect(res, PAGE);
  }
  auto id = record_id(form_value(req, "product_id"));
  if (!id) {
    session.flash("Nieprawidłowy identyfikator towaru/usługi.", "danger");
  } else if (!db::get_product(*id)) {
    // Deleted meanwhile (another tab): saying "updated" would hide that nothing was stored.
    session.flash("Nie znaleziono produktu", "danger");
  } else {
    db::update_product(*id, fields);
    session.flash("Towar/usługa \"" + fields.name + "\" został zaktualizowany!", "success");
  }
  redirect(res, PAGE);
}

void delete_product(const httplib::Request& req, httplib::Response& res) {
  db::init_products_table();
  // The shared helper gets the look-up, the delete, the noun and the not-found text for products.
  delete_page_record(req, res, PRODUCTS_CSRF, {db::get_product, db::delete_product, "Towar/usługa", "Nie znaleziono produktu"});
}

// Returns records as the store gives them, without the page's price_text, and changes no product,
// so it asks for no token.
void api_products(const httplib::Request& req, httplib::Response& res) {
  db::init_products_table();
  nlohmann::json list = nlohmann::json::array();
  for (auto& record : db::get_all_products(trim(form_value(req, "q")))) list.push_back(std::move(record));
  send_json(res, {{"status", "success"}, {"products", list}});
}

}  // namespace

void register_product_routes(httplib::Server& server, const std::shared_ptr<AppContext>& ctx) {
  // The captured shared pointer keeps the context alive as long as the server holds the handler.
  server.Get(PAGE, [ctx](const httplib::Request& req, httplib::Response& res) {
    db::init_products_table();
    show_page(*ctx, req, res);
  });
  server.Post(PAGE, [ctx](const httplib::Request& req, httplib::Response& res) { save_product(*ctx, req, res); });
  server.Delete(PAGE, delete_product);
  server.Get("/api/products", api_products);
}

}  // namespace web
