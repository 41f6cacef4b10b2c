// Drafts for the FA(3) builder tests, built as the draft store returns them: a draft record
// (every value the issue form stores) and its item records, and readers of built documents.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/fake_clock.h"

namespace fa3_test {

using nlohmann::json;

inline constexpr const char* SELLER_NIP = "5265877635";
inline constexpr const char* BUYER_NIP = "9999999999";
inline constexpr const char* THIRD_NIP = "1111111111";

// A plain VAT invoice in PLN between two Polish companies, with no items.
json base_draft();
// An item record as the store keeps it: amounts as binary floating point, unrounded.
json item(const std::string& description, double quantity, double unit_price, double vat_rate,
          const json& extra = json::object());

// The schema of the project (schemas/schemat_fa3.xsd, installed by the set-up).
std::filesystem::path schema_path();

// The document; fails the test when the builder refuses the draft.
std::string build(const json& draft, const std::vector<json>& items);
// The builder's message for a draft it refuses; fails the test when it builds a document.
std::string build_error(const json& draft, const std::vector<json>& items);

// Texts of the FA(3) elements at a path below the root ("Fa/P_15"), in document order.
std::vector<std::string> texts_at(const std::string& xml, const std::string& path);
// The first of them, or "<none>".
std::string text_at(const std::string& xml, const std::string& path);

}  // namespace fa3_test
