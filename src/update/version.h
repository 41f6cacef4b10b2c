// The program's own version and the comparison of release versions.
#pragma once
#include <string_view>

namespace update {

inline constexpr const char* APP_VERSION = "1.0.55";

// True when `version` is newer than APP_VERSION. Both are read as release versions:
// dot-separated whole numbers compared part by part (missing trailing parts count as 0), an
// optional leading "v", and an optional pre-release marker (a, b or rc with a number) that
// orders a version before the same version without it. A text that cannot be read that way is
// compared with APP_VERSION as plain text.
bool is_newer_version(std::string_view version);

// The same comparison between two texts: below zero when a is older than b, zero when equal.
int compare_versions(std::string_view a, std::string_view b);

}  // namespace update
