// Random version-4 UUIDs from the cryptographically secure source.
#pragma once
#include <string>

namespace core {

// The 36-character form, lower-case hexadecimal with hyphens.
std::string uuid4();
// The same 32 hexadecimal digits without hyphens.
std::string uuid4_hex();

}  // namespace core
