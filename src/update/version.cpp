/*
 * Orders release versions. Each text is parsed into numeric parts plus a pre-release rank and
 * number, which are then compared in that order. If either text cannot be parsed, both are
 * compared as plain text, so an unreadable version still gets an order.
 */
#include "update/version.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/text.h"

namespace update {
namespace {

// A release without a pre-release marker sorts after every pre-release of it.
constexpr int FINAL_RELEASE = 3;

struct ReleaseVersion {
  std::vector<long long> parts;
  int pre_kind = FINAL_RELEASE;  // 0 a, 1 b, 2 rc
  long long pre_number = 0;
};

// The whole string must be used up and fit a long long; an overflowing number gives nullopt, which
// makes parse refuse the version.
std::optional<long long> number(const std::string& digits) {
  long long value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<ReleaseVersion> parse(std::string_view text) {
  static const std::regex pattern(R"(v?(\d+(?:\.\d+)*)(?:[-_.]?(a|b|rc)[-_.]?(\d*))?)", std::regex::icase);
  const std::string trimmed = core::trim(text);
  std::smatch m;
  if (!std::regex_match(trimmed, m, pattern)) return std::nullopt;
  ReleaseVersion v;
  const std::string release = m[1];
  // The last part has no dot after it, so dot becomes the length and start ends one past it, which
  // stops the loop. "1.10" gives the parts 1 and 10.
  for (size_t start = 0; start <= release.size();) {
    size_t dot = release.find('.', start);
    if (dot == std::string::npos) dot = release.size();
    auto part = number(release.substr(start, dot - start));
    if (!part) return std::nullopt;
    v.parts.push_back(*part);
    start = dot + 1;
  }
  if (m[2].matched) {
    std::string kind = m[2];
    std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    v.pre_kind = kind == "a" ? 0 : kind == "b" ? 1 : 2;
    if (m[3].length() > 0) {
      auto pre = number(m[3]);
      if (!pre) return std::nullopt;
      v.pre_number = *pre;
    }
  }
  return v;
}

int sign(long long d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

int compare(const ReleaseVersion& a, const ReleaseVersion& b) {
  const size_t n = std::max(a.parts.size(), b.parts.size());
  for (size_t i = 0; i < n; ++i) {
    const long long x = i < a.parts.size() ? a.parts[i] : 0;
    const long long y = i < b.parts.size() ? b.parts[i] : 0;
    // Parts are never negative, so the difference cannot overflow.
    if (x != y) return sign(x - y);
  }
  // With equal parts the rank decides before the number: 1.2rc1 (rank 2) is older than 1.2 (rank
  // 3) and newer than 1.2b4 (rank 1).
  if (a.pre_kind != b.pre_kind) return sign(a.pre_kind - b.pre_kind);
  return sign(a.pre_number - b.pre_number);
}

}  // namespace

int compare_versions(std::string_view a, std::string_view b) {
  auto va = parse(a), vb = parse(b);
  if (va && vb) return compare(*va, *vb);
  return sign(static_cast<long long>(a.compare(b)));
}

bool is_newer_version(std::string_view version) { return compare_versions(version, APP_VERSION) > 0; }

}  // namespace update
