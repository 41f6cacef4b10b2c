// The one entry point through which the program builds the FA(3) document of a stored draft.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace fa3 {

struct DraftDocument {
  std::optional<std::string> document;  // set on success
  std::string error;                    // the Polish message otherwise
};

// Reads the draft and its items, gathers its settlement (charges, deductions, their sums and
// the amount to settle) and builds the document. Never throws: "Nie znaleziono faktury roboczej
// o ID: N", "Faktura nie zawiera żadnych pozycji", or "Błąd generowania XML: " and the message of
// the check or failure that stopped it.
DraftDocument generate_fa3_from_draft_id(std::int64_t draft_id);

// The settlement map of the document from the values the issue form stores; null when the
// draft has none of them.
nlohmann::json _settlement_from_draft(const nlohmann::json& draft);

}  // namespace fa3
