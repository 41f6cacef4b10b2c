// The suppliers and buyers the user ticks in the lists (selected_suppliers,
// selected_odbiorcy) and the known suppliers of older versions (dostawcy).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace db {

// Ticks an unticked NIP, unticks a ticked one; returns whether it is ticked now.
bool toggle_supplier(std::string_view nip);
bool toggle_odbiorca(std::string_view nip);

bool is_supplier_selected(std::string_view nip);
bool is_odbiorca_selected(std::string_view nip);

// Every ticked supplier NIP, in no particular order.
std::vector<std::string> get_selected_suppliers();

struct Dostawca {
  std::string nip;
  std::string nazwa;  // empty when stored as null
};

// Every row of dostawcy, ordered by name.
std::vector<Dostawca> get_all_dostawcy();

}  // namespace db
