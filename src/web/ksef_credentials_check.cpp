/*
 * Checks a NIP and a token by their shape alone, without asking KSeF. ksef_credentials_problem
 * stops at the first failure, going from empty fields through length and white space to the parts
 * between the bars. A typed NIP should pass through typed_nip_digits first, because the ten-digit
 * check refuses separators.
 */
#include "web/ksef_credentials_check.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace web {
namespace {

constexpr size_t TOKEN_MIN_LENGTH = 30;
constexpr size_t TOKEN_MAX_LENGTH = 512;

// The code points of a UTF-8 text (a stray byte counts as one code point of its own).
std::vector<char32_t> code_points(const std::string& s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: for C5 82 it is 2, C5 keeps its low five bits (5), and 5 *
    // 64 + 2 gives 0x142.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text is counted byte by byte, which keeps the inner
    // loop within the string.
    if (i + len > s.size()) len = 1;
    char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

// Includes Unicode spaces such as the no-break space 0xA0, which a byte-wise std::isspace would
// not recognise in UTF-8.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || (c >= 0x1C && c <= 0x1F) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Empty parts are kept: "a||b" gives "a", "" and "b", so positions stay meaningful to the caller.
std::vector<std::string> split_bars(const std::string& s) {
  std::vector<std::string> parts{""};
  for (char c : s) {
    if (c == '|') parts.emplace_back();
    else parts.back() += c;
  }
  return parts;
}

std::string trim_lower(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string::npos) return "";
  std::string t = s.substr(b, s.find_last_not_of(" \t\r\n\f\v") - b + 1);
  for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

bool is_ten_digits(const std::string& nip) {
  return nip.size() == 10 && std::all_of(nip.begin(), nip.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

std::string typed_nip_digits(const std::string& typed) {
  std::string out;
  for (char c : typed)
    if (c != '-' && !std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

std::string ksef_credentials_problem(const std::string& nip, const std::string& token) {
  if (nip.empty() || token.empty()) return "Wypełnij wszystkie pola";
  if (!is_ten_digits(nip)) return "NIP KSeF musi zawierac dokladnie 10 cyfr.";
  auto points = code_points(token);
  if (points.size() < TOKEN_MIN_LENGTH || points.size() > TOKEN_MAX_LENGTH) return "Token KSeF ma nieprawidlowa dlugosc.";
  if (std::any_of(points.begin(), points.end(), is_white_space))
    return "Token KSeF nie moze zawierac spacji ani bialych znakow.";
  auto parts = split_bars(token);
  if (parts.size() < 3 || parts[0].empty() || parts[2].empty()) return "Token KSeF ma nieprawidlowy format.";
  std::string middle = trim_lower(parts[1]);
  // "nip" and "NIP-123" pass, while "nip123" is refused for lack of the dash.
  if (middle != "nip" && middle.rfind("nip-", 0) != 0) return "Token KSeF ma nieprawidlowy segment NIP.";
  return "";
}

}  // namespace web
