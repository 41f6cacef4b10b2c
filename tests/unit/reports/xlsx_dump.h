// Reads an XLSX back with openpyxl (Debian's /usr/bin/python3): every sheet with its cells,
// their types and styles, and the column widths, as JSON.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace reporttest {

// {"sheets": [{"title", "max_row", "widths": {"A": 45, …},
//              "cells": [{"ref", "row", "col", "value", "type", "bold", "size", "format", "is_date",
//                         "wrap", "vertical"}]}]}
// A date cell's value is written "YYYY-MM-DD HH:MM:SS".
// Cells without value and without style are left out.
nlohmann::json dump_xlsx(const std::string& bytes);

// The cell of the first sheet at ref ("A1"), or null.
nlohmann::json cell(const nlohmann::json& dump, const std::string& ref);

}  // namespace reporttest
