// The check of a finished FA(3) document against the official schema schemat_fa3.xsd, offline:
// catalog.xml beside the schema maps the addresses of the schemas it imports to local copies,
// and nothing is ever loaded from the network. The schema is parsed once and kept; it is parsed
// again only when its file changes.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace fa3 {

inline constexpr const char* XSD_FILE_NAME = "schemat_fa3.xsd";

struct SchemaCheckResult {
  bool valid = false;
  std::string error;  // empty when valid
};

// The schema file: schemas/schemat_fa3.xsd under the program root (where the set is installed),
// then under the executable's folder and its parent, then in the working directory (also as a
// bare file there); the bare name when none of them exists.
std::filesystem::path _locate_xsd_path(const std::filesystem::path& program_root = {});

// Valid, or the first problem: "Błąd parsowania XML: ...", "Nie znaleziono pliku schematu XSD
// (schemat_fa3.xsd). Szukano m.in. w: ...", "Błąd walidacji XSD: ... (linia N)". Never throws.
SchemaCheckResult validate_fa3_xml(std::string_view xml, const std::filesystem::path& xsd_path);
SchemaCheckResult validate_fa3_xml(std::string_view xml);

// Drops the parsed schema, so that the next check parses the file again.
void clear_schema_cache();

}  // namespace fa3
