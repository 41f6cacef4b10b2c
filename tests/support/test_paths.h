// Paths the tests need: the source tree (templates, static, fixtures), the build tree and
// the shared folder beside the project (official schemas and sample invoices).
#pragma once
#include <filesystem>

namespace testsupport {

std::filesystem::path source_dir();
std::filesystem::path binary_dir();
// The project's own small fixtures (tests/fixtures).
std::filesystem::path fixtures_dir();
// ../shared beside the project; may not exist on a user's machine.
std::filesystem::path shared_dir();

}  // namespace testsupport
