// The product catalogue page and its look-up: prices with a decimal comma, defaults that apply
// only to absent fields, the 50-product limit, and one change per rendering.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "catalog_fixture.h"
#include "db/product_store.h"

namespace {

using namespace catalog_test;

constexpr const char* PAGE = "/katalog-towarow";
constexpr const char* FORM = "product-form";

class ProductsPage : public CatalogTest {
 protected:
  // The token is read from a newly rendered form just before the post, so one test can post many
  // times although a token is good for one change. httplib::Params is a multimap: callers leave
  // csrf_token out, because emplace would add this one beside theirs instead of replacing it.
  std::string post_and_follow(httplib::Params params) {
    params.emplace("csrf_token", form_token(PAGE, FORM));
    return follow(client.post_form(PAGE, params), PAGE);
  }
};

TEST_F(ProductsPage, PricesDefaultsAndMessages) {
  // Only name and price are sent, so unit and VAT rate fall back to "szt." and "23". The spaces
  // around both values must go before storing. 12.5 has an exact binary form, which is why
  // EXPECT_EQ on the number holds.
  std::string page = post_and_follow({{"name", " Kabel HDMI "}, {"price_net", " 12,50 "}});
  EXPECT_TRUE(has(page, "Towar/usługa &quot;Kabel HDMI&quot; został dodany!"));
  EXPECT_TRUE(has(page, "<td class=\"text-end text-nowrap product-price\">12,50</td>"));
  auto kabel = db::get_all_products("Kabel")[0];
  EXPECT_EQ(kabel["price_net"], 12.5);
  EXPECT_EQ(kabel["unit"], "szt.");
  EXPECT_EQ(kabel["vat_rate"], "23");

  // A field sent empty is not an absent one: the unit stays "" instead of becoming "szt.", and the
  // price becomes null, not 0.
  post_and_follow({{"name", "Porada"}, {"unit", ""}, {"price_net", ""}, {"vat_rate", "zw"}, {"gtu", "GTU_12"}});
  auto porada = db::get_all_products("Porada")[0];
  EXPECT_EQ(porada["unit"], "") << "an empty unit field stays empty";
  EXPECT_TRUE(porada["price_net"].is_null());
  EXPECT_EQ(porada["vat_rate"], "zw");

  EXPECT_TRUE(has(post_and_follow({{"name", "  "}, {"price_net", "1"}}), "Nazwa towaru/usługi jest wymagana."));
  // "1e3" is in the list because an ordinary floating-point conversion would take it as 1000, and
  // "1.2.3" because such a conversion may stop after 1.2.
  for (const char* price : {"12,5 zł", "abc", "1.2.3", "1e3"}) {
    EXPECT_TRUE(has(post_and_follow({{"name", "Zła cena"}, {"price_net", price}}), "Cena netto musi być liczbą, np. 12,50 lub 12.50."))
        << price;
  }
  // A price the issue form would refuse in the row it fills is refused here.
  for (const auto& [price, message] : std::vector<std::pair<const char*, const char*>>{
           {"1234,565", "Cena netto może mieć najwyżej 2 miejsca po przecinku."},
           {"0.001", "Cena netto może mieć najwyżej 2 miejsca po przecinku."},
           {"-5", "Cena netto nie może być ujemna."},
           {"-0,50", "Cena netto nie może być ujemna."}}) {
    // Three decimals are refused with either separator. "-0,50" shows that the sign itself counts,
    // as its whole part alone would pass for zero.
    EXPECT_TRUE(has(post_and_follow({{"name", "Zła cena"}, {"price_net", price}}), message)) << price;
  }
  // Two posts were accepted; the nine refused ones (one blank name, four malformed prices, four
  // out of range) stored nothing.
  EXPECT_EQ(db::count_products(), 2);

  const std::string id = std::to_string(kabel["id"].get<int64_t>());
  page = post_and_follow({{"action", "edit"}, {"product_id", id}, {"name", "Kabel HDMI 2m"}, {"price_net", "15.00"}});
  EXPECT_TRUE(has(page, "Towar/usługa &quot;Kabel HDMI 2m&quot; został zaktualizowany!"));
  EXPECT_EQ(db::get_product(std::stoll(id))->at("price_net"), 15.0);
  // 999 is well formed but belongs to no row. "1x" must be refused as an identifier and not cut
  // down to 1, which is what std::stoll would return for it.
  EXPECT_TRUE(has(post_and_follow({{"action", "edit"}, {"product_id", "999"}, {"name", "X"}}), "Nie znaleziono produktu"));
  EXPECT_TRUE(has(post_and_follow({{"action", "edit"}, {"product_id", "1x"}, {"name", "X"}}),
                  "Nieprawidłowy identyfikator towaru/usługi."));

  auto deleted = send_delete(std::string(PAGE) + "?id=" + id, form_token(PAGE, FORM));
  // The JSON message carries plain quotation marks, while the page above shows the same name
  // between &quot; entities.
  EXPECT_EQ(json_of(deleted), (nlohmann::json{{"status", "success"}, {"message", "Towar/usługa \"Kabel HDMI 2m\" został usunięty"}}));
  auto again = send_delete(std::string(PAGE) + "?id=" + id, form_token(PAGE, FORM));
  EXPECT_EQ(again->status, 404);
  EXPECT_EQ(json_of(again)["message"], "Nie znaleziono produktu");
  // The product is already gone, so 403 instead of 404 shows that the token is checked before the
  // product is looked up.
  EXPECT_EQ(send_delete(std::string(PAGE) + "?id=" + id, "")->status, 403);
}

TEST_F(ProductsPage, TheFiftiethProductIsAddedAndTheFiftyFirstRefused) {
  // The rows go straight into the store, leaving room for exactly one more through the form.
  for (int i = 0; i < 49; ++i) db::add_product({.name = "Pozycja " + std::to_string(i)});
  EXPECT_TRUE(has(post_and_follow({{"name", "Pięćdziesiąta"}}), "został dodany!"));
  EXPECT_TRUE(has(post_and_follow({{"name", "Pięćdziesiąta pierwsza"}}),
                  "Osiągnięto limit 50 pozycji w katalogu. Usuń nieużywane pozycje."));
  EXPECT_EQ(db::count_products(), 50);
  // Editing is always possible.
  const std::string id = std::to_string(db::get_all_products("Pozycja 0")[0]["id"].get<int64_t>());
  // The catalogue is full here, but an edit adds no row, so the limit must not stop it. "Pozycja
  // 0" matches a single seeded name, since "Pozycja 10" and the like do not contain it.
  EXPECT_TRUE(has(post_and_follow({{"action", "edit"}, {"product_id", id}, {"name", "Zmieniona"}}), "został zaktualizowany!"));
}

TEST_F(ProductsPage, StaleFormChangesNothing) {
  const std::string stale = form_token(PAGE, FORM);
  // Called for its effect only: rendering the form again replaces the token held in stale.
  form_token(PAGE, FORM);
  auto r = client.post_form(PAGE, {{"csrf_token", stale}, {"name", "X"}});
  EXPECT_TRUE(has(follow(r, PAGE), "Sesja formularza wygasla. Odswiez strone i sprobuj ponownie."));
  EXPECT_EQ(db::count_products(), 0);
}

TEST_F(ProductsPage, LookUpByNameForTheIssueForm) {
  for (const char* name : {"Kabel USB", "przewód", "kabel zasilający", "Adapter"}) db::add_product({.name = name, .price_net = 9.99});
  auto all = json_of(client.get("/api/products"));
  EXPECT_EQ(all["status"], "success");
  std::vector<std::string> names;
  for (const auto& p : all["products"]) names.push_back(p["name"]);
  // Rows come back by name, not by insertion: Adapter was added last and is listed first.
  EXPECT_EQ(names, (std::vector<std::string>{"Adapter", "Kabel USB", "kabel zasilający", "przewód"}));
  EXPECT_EQ(all["products"][0]["price_net"], 9.99);
  auto kab = json_of(client.get("/api/products?q=%20kab%20"))["products"];
  // The query decodes to " kab ", so it must be trimmed, and it must match "Kabel USB" despite the
  // capital. The size is asserted fatally because the next lines index into the result.
  ASSERT_EQ(kab.size(), 2u);
  EXPECT_EQ(kab[0]["name"], "Kabel USB");
  EXPECT_EQ(kab[1]["name"], "kabel zasilający");
}

}  // namespace
