// Base64 in its two alphabets: the standard one (KSeF's JSON) and the URL-safe one (Fernet,
// tokens, the QR link), with and without padding.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace core {

std::string base64_encode(std::string_view bytes);
std::string base64url_encode(std::string_view bytes, bool padding = true);

// Decodes either alphabet; missing padding is accepted. White space is not: callers trim.
// Returns nullopt for characters outside the alphabet or an impossible length.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace core
