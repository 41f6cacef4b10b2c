// The product catalogue (table products): goods and services the user keeps for invoice lines.
// Nothing in it is encrypted.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace db {

// The editable columns; an update replaces all of them.
struct ProductFields {
  std::string name;
  std::string unit = "szt.";
  std::optional<double> price_net;  // nullopt: no price
  std::string vat_rate = "23";
  std::string pkwiu;
  std::string gtu;
};

void init_products_table();

std::int64_t add_product(const ProductFields& fields);
// Every column; nullopt when there is no such product.
std::optional<nlohmann::json> get_product(std::int64_t id);
// All products, or those whose name contains `search` (letters A to Z without regard to case),
// ordered by name in code-point order.
std::vector<nlohmann::json> get_all_products(std::string_view search = "");
std::int64_t count_products();
// An id that does not exist changes nothing; both give true.
bool update_product(std::int64_t id, const ProductFields& fields);
bool delete_product(std::int64_t id);

}  // namespace db
