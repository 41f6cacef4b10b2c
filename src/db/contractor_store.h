// The contractor catalogue (table contractors): the parties the user keeps for the issue form.
// Name, REGON, KRS, the address lines, e-mail and phone are stored encrypted; every read
// decrypts them. A NIP is unique among contractors that have one; any number may have none.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace db {

// The editable columns; an update replaces all of them.
struct ContractorFields {
  std::string nip;
  std::string name;
  std::string regon;
  std::string krs;
  std::string bdo;
  std::string gln;
  std::string address_line1;
  std::string address_line2;
  std::string country = "PL";
  std::string email;
  std::string phone;
  std::string contractor_type;
  std::string notes;
};

// Creates the table, adds the columns older layouts lack and lifts the uniqueness of empty NIPs.
void init_contractors_table();

// The new id; nullopt when another contractor already has this (non-empty) NIP.
std::optional<std::int64_t> add_contractor(const ContractorFields& fields);
// Every column, decrypted; nullopt when there is no such contractor.
std::optional<nlohmann::json> get_contractor(std::int64_t id);
// All contractors, or those whose name or NIP contains `search` (letters A to Z without regard
// to case), ordered by name in code-point order.
std::vector<nlohmann::json> get_all_contractors(std::string_view search = "");
// False when another contractor has the NIP; an id that does not exist changes nothing and gives true.
bool update_contractor(std::int64_t id, const ContractorFields& fields);
bool delete_contractor(std::int64_t id);

}  // namespace db
