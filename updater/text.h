// Small text helpers of the updater (ASCII letter case, surrounding white space).
#pragma once
#include <string>

namespace updater {

// Lower-cases ASCII letters only; other bytes (UTF-8 sequences) stay as they are.
std::string lower_ascii(std::string text);
std::string trimmed(const std::string& text);

}  // namespace updater
