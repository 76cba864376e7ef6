#include "browser/profile_version.h"

#include <cstdint>
#include <string>
#include <vector>

#include "browser/browser_family.h"
#include "platform/files_inside.h"

namespace lumoset {
namespace {

// A compatibility.ini or Last Version larger than this is no browser's.
constexpr std::uint64_t kMaxVersionFileBytes = 1 << 20;

// The file below the profile, read without following a link (one there is no version).
std::optional<std::string> profileFile(const std::string& profileDir, std::string_view name) {
  Result<std::optional<std::string>> read = platform::readFileInside(profileDir, name, kMaxVersionFileBytes);
  if (!read) return std::nullopt;
  return std::move(read).value();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The longest run of digits and dots at the start of text, when it holds a dot between digits.
std::optional<std::string> leadingVersion(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && (isDigit(text[end]) || text[end] == '.')) ++end;
  std::string_view run = text.substr(0, end);
  while (!run.empty() && run.back() == '.') run.remove_suffix(1);
  if (run.empty() || !isDigit(run.front()) || run.find('.') == std::string_view::npos) return std::nullopt;
  return std::string(run);
}

std::vector<std::uint64_t> numbers(std::string_view version) {
  std::vector<std::uint64_t> out;
  std::uint64_t current = 0;
  bool any = false;
  for (const char c : version) {
    if (isDigit(c)) {
      current = current * 10 + static_cast<std::uint64_t>(c - '0');
      any = true;
    } else if (c == '.') {
      out.push_back(current);
      current = 0;
      any = false;
    } else {
      break;
    }
  }
  if (any) out.push_back(current);
  return out;
}

}  // namespace

std::optional<std::string> versionInText(std::string_view text) {
  for (std::size_t start = 0; start < text.size();) {
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n')) ++start;
    std::size_t end = start;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n') ++end;
    if (std::optional<std::string> version = leadingVersion(text.substr(start, end - start))) return version;
    start = end;
  }
  return std::nullopt;
}

std::optional<std::string> profileBrowserVersion(std::string_view browserType, const std::string& profileDir) {
  const BrowserFamily& family = familyOf(browserType);
  const std::optional<std::string> text = profileFile(profileDir, family.versionFile);
  if (!text) return std::nullopt;
  if (family.versionLine.empty()) return leadingVersion(*text);
  for (std::size_t start = 0; start < text->size();) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string_view line = std::string_view(*text).substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with(family.versionLine)) return leadingVersion(line.substr(family.versionLine.size()));
  }
  return std::nullopt;
}

int compareVersions(std::string_view a, std::string_view b) {
  const std::vector<std::uint64_t> x = numbers(a);
  const std::vector<std::uint64_t> y = numbers(b);
  for (std::size_t i = 0; i < x.size() || i < y.size(); ++i) {
    const std::uint64_t p = i < x.size() ? x[i] : 0;
    const std::uint64_t q = i < y.size() ? y[i] : 0;
    if (p != q) return p < q ? -1 : 1;
  }
  return 0;
}

}  // namespace lumoset
