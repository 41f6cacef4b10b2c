/*
 * Joins fixed folder names to two macros set at build time; nothing here checks that a path
 * exists.
 */
#include "test_paths.h"

namespace testsupport {

std::filesystem::path source_dir() { return TAVIR_SOURCE_DIR; }
std::filesystem::path binary_dir() { return TAVIR_BINARY_DIR; }
std::filesystem::path fixtures_dir() { return source_dir() / "tests" / "fixtures"; }
std::filesystem::path shared_dir() { return source_dir().parent_path() / "shared"; }

}  // namespace testsupport
